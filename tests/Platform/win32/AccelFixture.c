/* A module with resources: accelerator table 106 as the program has it, 107 cut short; cursor 5,
   written by hand (8 x 8, hot spot (2, 1)), and cursor 6 with its AND mask cut off. */
static const unsigned char kTable106[] = {
    0x11, 0x00, 0x0D, 0x00, 0x41, 0x9C, 0x00, 0x00, /* Alt+Enter -> 40001 */
    0x99, 0x00, 0x73, 0x00, 0x0D, 0xA2, 0x00, 0x00, /* Ctrl+Alt+F4 -> 41485, last */
};
static const unsigned char kTable107[] = {
    0x11, 0x00, 0x0D, 0x00, 0x41, 0x9C, 0x00, 0x00, 0x19, 0x00, 0x73, 0x00,
};
/* Rows from the top ('X' black, 'o' white, '.' clear, '#' inverted):
   X....... XX...... XoX..... XooX.... XoooX... XXXXXX.. ......#. ........ */
static const unsigned char kCursor5[] = {
    0x02, 0x00, 0x01, 0x00,                         /* hot spot */
    0x28, 0x00, 0x00, 0x00, 0x08, 0x00, 0x00, 0x00, /* header size 40, width 8 */
    0x10, 0x00, 0x00, 0x00, 0x01, 0x00, 0x01, 0x00, /* height 2 x 8, 1 plane, 1 bit */
    0x00, 0x00, 0x00, 0x00, 0x40, 0x00, 0x00, 0x00, /* no compression, 64 bytes of masks */
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, /* resolution */
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, /* colours: the two */
    0x00, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0x00, /* black, white */
    /* XOR mask, bottom row first, rows of 4 bytes */
    0x00, 0, 0, 0, 0x02, 0, 0, 0, 0x00, 0, 0, 0, 0x70, 0, 0, 0,
    0x60, 0, 0, 0, 0x40, 0, 0, 0, 0x00, 0, 0, 0, 0x00, 0, 0, 0,
    /* AND mask */
    0xFF, 0, 0, 0, 0xFF, 0, 0, 0, 0x03, 0, 0, 0, 0x07, 0, 0, 0,
    0x0F, 0, 0, 0, 0x1F, 0, 0, 0, 0x3F, 0, 0, 0, 0x7F, 0, 0, 0,
};

int tq_resource(unsigned type, unsigned id, const unsigned char** bytes, unsigned* size) {
    if (type == 9 && id == 106) {
        *bytes = kTable106;
        *size = sizeof kTable106;
        return 1;
    }
    if (type == 9 && id == 107) {
        *bytes = kTable107;
        *size = sizeof kTable107;
        return 1;
    }
    if (type == 1 && (id == 5 || id == 6)) {
        *bytes = kCursor5;
        *size = id == 5 ? sizeof kCursor5 : sizeof kCursor5 - 32;
        return 1;
    }
    return 0;
}
