#!/usr/bin/python3
"""Generates zorva/ZClasses/generated/ZCjkTables.cpp, the decoder tables of ZCjk.

Sources, all from Debian:
  - Big5 and JIS X 0208: the per-pointer decode files shipped in
    librust-encoding-rs-dev (one line per pointer: the bytes, and the
    reference decoding as UTF-8).
  - GB two-byte table and GB18030 ranges: python3's gb18030 codec.

The GB two-byte table keeps the GBK-style private-use assignments: where the
codec maps a position that GBK leaves undefined to a real character, the
position gets the private-use code point that continues its neighbours'
run. Those positions are listed explicitly in GB_PUA_POSITIONS so a change
of the codec shows up as a generator failure, not as silently different data.

Run: python3 tools/gen_cjk_tables.py [output.cpp]
"""
import sys

ENCODING_RS = '/usr/share/cargo/registry/encoding_rs-0.8.31/src/test_data/'
HEADER_LINES = 5

# Positions whose GBK-style value is private use while the codec names a
# character (GB18030 re-assignments and added radicals).
GB_PUA_POSITIONS = (
    [0xA2E3, 0xA8BF] + list(range(0xA989, 0xA996)) +
    [0xFE50] + list(range(0xFE54, 0xFE59)) + list(range(0xFE5A, 0xFE61)) +
    list(range(0xFE62, 0xFE66)) + list(range(0xFE68, 0xFE6C)) +
    list(range(0xFE6E, 0xFE76)) + list(range(0xFE77, 0xFE7E)) +
    list(range(0xFE80, 0xFE90)) + list(range(0xFE92, 0xFEA0)))


def fail(msg):
    sys.stderr.write('gen_cjk_tables: %s\n' % msg)
    sys.exit(1)


def read_pointer_lines(name):
    """Reference decodings, one string per pointer."""
    raw = open(ENCODING_RS + name + '_in_ref.txt', 'rb').read().split(b'\n')
    lines = raw[HEADER_LINES:]
    if lines and lines[-1] == b'':
        lines.pop()
    return [l.decode('utf-8') for l in lines]


def big5_table():
    refs = read_pointer_lines('big5')
    if len(refs) != 19782:
        fail('big5 pointer count %d' % len(refs))
    table = []
    for p, text in enumerate(refs):
        cp = ord(text[0])
        if cp == 0xFFFD or p < 942:
            table.append(0)
        elif len(text) != 1:
            table.append(0)  # the four two-character pointers, decoded in code
        elif cp > 0xFFFF:
            table.append(0xFFFD)
        else:
            table.append(cp)
    return table


def jis0208_table():
    refs = read_pointer_lines('shift_jis')
    table = []
    for p in range(11104):
        if 8836 <= p <= 10715:
            table.append(0)  # private-use block, computed in code
            continue
        cp = ord(refs[p][0])
        table.append(0 if cp == 0xFFFD else cp)
    return table


def is_pua(cp):
    return 0xE000 <= cp <= 0xF8FF


def gb_two_byte_table():
    table = [[0] * 256 for _ in range(126)]
    patched = set(GB_PUA_POSITIONS)
    found = set()
    undefined = set()
    for lead in range(0x81, 0xFF):
        row = table[lead - 0x81]
        for t in list(range(0x40, 0x7F)) + list(range(0x80, 0xFF)):
            b = bytes([lead, t])
            text = b.decode('gb18030')
            if len(text) != 1 or ord(text) > 0xFFFF:
                fail('unexpected decode at %s' % b.hex())
            cp = ord(text)
            try:
                b.decode('gbk')
                in_gbk = True
            except UnicodeDecodeError:
                in_gbk = False
                undefined.add(lead << 8 | t)
            if not in_gbk and not is_pua(cp):
                found.add(lead << 8 | t)
            row[t] = cp
        row[0xFF] = 0x3F
    if found != patched:
        fail('private-use patch list differs from the codec: %s' %
             sorted('%04X' % p for p in found ^ patched))
    # Positions GBK leaves undefined carry runs of consecutive private-use
    # code points in byte order. A block of patched positions continues the
    # run of its unpatched neighbour after it, or else the one before it.
    order = [p for p in sorted(undefined)]
    value = lambda p: table[(p >> 8) - 0x81][p & 0xFF]
    i = 0
    while i < len(order):
        if order[i] not in patched:
            i += 1
            continue
        j = i
        while j < len(order) and order[j] in patched:
            j += 1
        after = value(order[j]) if j < len(order) else None
        before = value(order[i - 1]) if i > 0 else None
        if after is not None and is_pua(after - (j - i)):
            first = after - (j - i)
        elif before is not None and is_pua(before + 1):
            first = before + 1
        else:
            fail('no private-use run around %04X' % order[i])
        for k in range(i, j):
            table[(order[k] >> 8) - 0x81][order[k] & 0xFF] = first + (k - i)
        i = j
    return table


def gb_four_byte(pointer):
    b1, r = divmod(pointer, 12600)
    b2, r = divmod(r, 1260)
    b3, b4 = divmod(r, 10)
    return bytes([b1 + 0x81, b2 + 0x30, b3 + 0x81, b4 + 0x30])


def gb_ranges():
    """Runs of consecutive code points over the BMP four-byte pointers."""
    ranges = []
    prev = None
    for p in range(39420):
        cp = ord(gb_four_byte(p).decode('gb18030'))
        if p == 7457:
            cp = prev + 1  # the one swapped position stays inside its run
        if prev is None or cp != prev + 1:
            ranges.append((p, cp))
        prev = cp
    ranges.append((189000, 0x10000))
    if len(ranges) != 207:
        fail('gb18030 range count %d' % len(ranges))
    return ranges


def emit_u16(out, name, values):
    out.append('const uint16_t %s[%d] = {' % (name, len(values)))
    for i in range(0, len(values), 12):
        out.append('    ' + ' '.join('0x%04X,' % v for v in values[i:i + 12]))
    out.append('};')
    out.append('')


def main():
    path = sys.argv[1] if len(sys.argv) > 1 else 'zorva/ZClasses/generated/ZCjkTables.cpp'
    out = ['// Generated by tools/gen_cjk_tables.py; do not edit.',
           '#include "ZCjkTables.h"', '']
    emit_u16(out, 'kZCjkBig5', big5_table())
    gb = gb_two_byte_table()
    emit_u16(out, 'kZCjkGbTwoByte', [v for row in gb for v in row])
    out.append('const ZCjkGbRange kZCjkGbRanges[207] = {')
    for p, cp in gb_ranges():
        out.append('    {%d, 0x%04X},' % (p, cp))
    out.append('};')
    out.append('')
    emit_u16(out, 'kZCjkJis0208', jis0208_table())
    with open(path, 'w') as f:
        f.write('\n'.join(out))


main()
