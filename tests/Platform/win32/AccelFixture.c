/* A module with accelerator resources: table 106 as the program has it, 107 cut short. */
static const unsigned char kTable106[] = {
    0x11, 0x00, 0x0D, 0x00, 0x41, 0x9C, 0x00, 0x00, /* Alt+Enter -> 40001 */
    0x99, 0x00, 0x73, 0x00, 0x0D, 0xA2, 0x00, 0x00, /* Ctrl+Alt+F4 -> 41485, last */
};
static const unsigned char kTable107[] = {
    0x11, 0x00, 0x0D, 0x00, 0x41, 0x9C, 0x00, 0x00, 0x19, 0x00, 0x73, 0x00,
};

int tq_resource(unsigned type, unsigned id, const unsigned char** bytes, unsigned* size) {
    if (type != 9) return 0;
    if (id == 106) {
        *bytes = kTable106;
        *size = sizeof kTable106;
        return 1;
    }
    if (id == 107) {
        *bytes = kTable107;
        *size = sizeof kTable107;
        return 1;
    }
    return 0;
}
