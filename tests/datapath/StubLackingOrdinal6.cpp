// A data-path library without ordinal 6: binding must fail although 6 is never called.
#define TQ_EXPORT extern "C" __attribute__((visibility("default")))
TQ_EXPORT int tq_ordinal_1() { return 0; }
TQ_EXPORT int tq_ordinal_2() { return 0; }
TQ_EXPORT int tq_ordinal_3() { return 0; }
TQ_EXPORT int tq_ordinal_4() { return 0; }
TQ_EXPORT int tq_ordinal_5() { return 0; }
TQ_EXPORT int tq_ordinal_7() { return 0; }
TQ_EXPORT int tq_ordinal_8() { return 0; }
TQ_EXPORT int tq_ordinal_9() { return 0; }
