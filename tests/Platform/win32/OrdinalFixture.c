/* Exports for the module tests: ordinal 3 by the house naming, and one entry by name. */
int tq_ordinal_3(void) { return 303; }
int tq_fixture_entry(int value) { return value * 2; }
