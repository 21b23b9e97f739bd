#!/usr/bin/env python3
"""Generates the mapping tables of the table-driven character-set converters.

Run by hand from this folder (python3 gentables.py); it rewrites the *.cpp
files beside it. The mappings come from the C library's iconv on this
machine (glibc), read through ctypes. Where the converters want something
else than glibc gives, the exceptions below say so; every exception is
printed when the script runs, and the script stops when a table does not
come out with the entry count that the converters are written for.
"""

import collections
import ctypes
import ctypes.util
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))

# --- iconv through ctypes ----------------------------------------------------

_libc = ctypes.CDLL(ctypes.util.find_library("c"))
_libc.iconv_open.restype = ctypes.c_void_p
_libc.iconv_open.argtypes = [ctypes.c_char_p, ctypes.c_char_p]
_libc.iconv.restype = ctypes.c_size_t
_libc.iconv.argtypes = [ctypes.c_void_p,
                        ctypes.POINTER(ctypes.c_char_p), ctypes.POINTER(ctypes.c_size_t),
                        ctypes.POINTER(ctypes.c_char_p), ctypes.POINTER(ctypes.c_size_t)]
_FAIL = ctypes.c_size_t(-1).value


class Iconv:
    def __init__(self, to, frm):
        self.cd = _libc.iconv_open(to.encode(), frm.encode())
        if self.cd is None or self.cd == ctypes.c_void_p(-1).value:
            sys.exit("gentables: iconv has no converter from %s to %s" % (frm, to))

    def convert(self, data):
        """The whole of data converted, or None when iconv refuses any of it."""
        _libc.iconv(self.cd, None, None, None, None)
        inbuf = ctypes.create_string_buffer(data, len(data))
        inp = ctypes.c_char_p(ctypes.addressof(inbuf))
        inleft = ctypes.c_size_t(len(data))
        size = 64
        outbuf = ctypes.create_string_buffer(size)
        outp = ctypes.c_char_p(ctypes.addressof(outbuf))
        outleft = ctypes.c_size_t(size)
        r = _libc.iconv(self.cd, ctypes.byref(inp), ctypes.byref(inleft),
                        ctypes.byref(outp), ctypes.byref(outleft))
        if r == _FAIL or inleft.value:
            return None
        if _libc.iconv(self.cd, None, None, ctypes.byref(outp), ctypes.byref(outleft)) == _FAIL:
            return None
        return outbuf.raw[:size - outleft.value]


def decoder(charset):
    """bytes -> one code point, or None."""
    cvt = Iconv("UTF-32LE", charset)

    def decode(data):
        out = cvt.convert(data)
        if out is None or len(out) != 4:
            return None
        return int.from_bytes(out, "little")
    return decode


def encoder(charset):
    """code point -> bytes, or None."""
    cvt = Iconv(charset, "UTF-32LE")
    return lambda cp: cvt.convert(cp.to_bytes(4, "little"))


def is_private(cp):
    return 0xE000 <= cp <= 0xF8FF


notes = []


def note(text):
    notes.append(text)
    print("  " + text)


def check_count(name, table, want):
    if len(table) != want:
        sys.exit("gentables: %s has %d entries, the converters expect %d" % (name, len(table), want))


# --- double-byte sources -----------------------------------------------------

def double_bytes(charset, leads):
    decode = decoder(charset)
    table = {}
    for lead in leads:
        for trail in range(0x100):
            cp = decode(bytes([lead, trail]))
            if cp is not None:
                table[(lead << 8) | trail] = cp
    return table


def inverse(charset, decode_table, prefer=None, code_bytes=None):
    """The encoding table: one code for each code point of decode_table.
    A code point that several codes decode to takes glibc's encoding when
    that is one of them, unless prefer(cp, codes) picks another."""
    encode = encoder(charset)
    by_cp = collections.defaultdict(list)
    for code, cp in decode_table.items():
        by_cp[cp].append(code)
    out = {}
    for cp, codes in by_cp.items():
        if len(codes) == 1:
            out[cp] = codes[0]
            continue
        choice = prefer(cp, codes) if prefer else None
        if choice is None:
            raw = encode(cp)
            choice = code_bytes(raw) if raw is not None else None
            if choice not in codes:
                sys.exit("gentables: %s encodes U+%04X outside its decodings" % (charset, cp))
        out[cp] = choice
    return out, len(decode_table) - len(by_cp)


def shiftjis():
    print("shiftjis (glibc CP932)")
    dec = double_bytes("CP932", list(range(0x81, 0xA0)) + list(range(0xE0, 0xFD)))
    user = {c for c, cp in dec.items() if is_private(cp)}
    note("shiftjis: glibc decodes the %d user-defined codes 0xF040-0xF9FC to U+E000-U+E757; "
         "they are left out of the table (the converters compute them)" % len(user))
    for c in user:
        del dec[c]
    single = decoder("CP932")
    table = {}
    for b in list(range(0x20, 0x80)) + list(range(0xA1, 0xE0)):
        table[b] = single(bytes([b]))
    for i, b in enumerate((0xA0, 0xFD, 0xFE, 0xFF)):
        if single(bytes([b])) is not None:
            sys.exit("gentables: glibc CP932 now decodes byte %02X" % b)
        table[b] = 0xF8F0 + i
    note("shiftjis: bytes 0xA0, 0xFD, 0xFE, 0xFF -> U+F8F0-U+F8F3 added (glibc has no mapping for them)")
    table.update(dec)
    check_count("ShiftJistoUCS2", table, 7887)

    enc, extra = inverse("CP932", table, code_bytes=lambda raw: int.from_bytes(raw, "big"))
    note("shiftjis: %d codes decode to a code point that another code decodes to too; "
         "glibc's encoding is taken for each" % extra)
    one_way = {0x00A2: 0x8191, 0x00A3: 0x8192, 0x00A5: 0x5C, 0x00AC: 0x81CA,
               0x2016: 0x8161, 0x203E: 0x7E, 0x2212: 0x817C, 0x301C: 0x8160}
    add_one_way("shiftjis", enc, one_way, encoder("CP932"), lambda raw: int.from_bytes(raw, "big"))
    check_count("UCS2toShiftJis", enc, 7497)
    return table, enc


def add_one_way(name, enc, one_way, encode, code_bytes):
    for cp, code in sorted(one_way.items()):
        if cp in enc:
            sys.exit("gentables: %s already encodes U+%04X" % (name, cp))
        raw = encode(cp)
        got = code_bytes(raw) if raw is not None else None
        note("%s: one-way U+%04X -> %X added (glibc: %s)"
             % (name, cp, code, "the same" if got == code else
                "%X" % got if got is not None else "no mapping"))
        enc[cp] = code


def euc_code(raw):
    """A 16-bit EUC-JP table code from its bytes."""
    if len(raw) == 1:
        return raw[0]
    if len(raw) == 2 and raw[0] == 0x8E:
        return raw[1]
    if len(raw) == 2:
        return (raw[0] << 8) | raw[1]
    if len(raw) == 3 and raw[0] == 0x8F:
        return ((raw[1] << 8) | raw[2]) - 0x8080
    return None


def sjis_from_jis_row(row, col):
    """The Shift-JIS code of JIS row and column (both from 1)."""
    lead = (row + 1) // 2 + (0x80 if row <= 62 else 0xC0)
    if row % 2:
        trail = col + 0x3F + (1 if col >= 64 else 0)
    else:
        trail = col + 0x9E
    return (lead << 8) | trail


def eucjp(sjis_table):
    print("eucjp (glibc EUC-JP-MS, code page 932 for rows 0xF9-0xFC)")
    decode = decoder("EUC-JP-MS")
    table = {}
    for b in range(0x20, 0x7F):
        table[b] = decode(bytes([b]))
    for b in range(0xA1, 0xE0):
        table[b] = decode(bytes([0x8E, b]))
    for i, b in enumerate((0xA0, 0xFD, 0xFE, 0xFF)):
        table[b] = 0xF8F0 + i
    note("eucjp: bytes 0xA0, 0xFD, 0xFE, 0xFF -> U+F8F0-U+F8F3 added (glibc has no mapping for them)")
    private = 0
    for lead in range(0xA1, 0xFF):
        for trail in range(0xA1, 0xFF):
            for prefix in (b"", b"\x8f"):
                raw = prefix + bytes([lead, trail])
                cp = decode(raw)
                if cp is None:
                    continue
                if is_private(cp):
                    private += 1
                    continue
                table[euc_code(raw)] = cp
    note("eucjp: glibc decodes the %d user-defined codes of rows 0xF5-0xFE (two- and three-byte) "
         "to private use; they are left out of the table (the converters compute them)" % private)
    added = 0
    for row in range(89, 93):
        for col in range(1, 95):
            cp = sjis_table.get(sjis_from_jis_row(row, col))
            if cp is None:
                continue
            code = ((row + 0xA0) << 8) | (col + 0xA0)
            if code in table:
                sys.exit("gentables: EUC-JP code %X is already mapped" % code)
            table[code] = cp
            added += 1
    note("eucjp: the %d code page 932 extensions of JIS rows 89-92 are added at 0xF9A1-0xFCFE "
         "(glibc keeps those rows for user-defined characters)" % added)
    check_count("EUCJPtoUCS2", table, 13671)

    enc, extra = inverse("EUC-JP-MS", table, code_bytes=euc_code)
    note("eucjp: %d codes decode to a code point that another code decodes to too; "
         "glibc's encoding is taken for each" % extra)
    one_way = {0x00A2: 0xA1F1, 0x00A3: 0xA1F2, 0x00A5: 0x5C, 0x00A6: 0x2243, 0x00AC: 0xA2CC,
               0x2016: 0xA1C2, 0x203E: 0x7E, 0x2212: 0xA1DD, 0x301C: 0xA1C1}
    add_one_way("eucjp", enc, one_way, encoder("EUC-JP-MS"), euc_code)
    check_count("UCS2toEUCJP", enc, 13282)
    return table, enc


def cp949():
    print("cp949 (glibc CP949)")
    table = double_bytes("CP949", range(0x81, 0xFE))
    check_count("Cp949toUCS2", table, 17048)
    enc, extra = inverse("CP949", table)
    if extra:
        sys.exit("gentables: cp949 is no longer one to one")
    return table, enc


def cp936():
    print("cp936 (glibc CP936)")
    table = double_bytes("CP936", range(0x81, 0xFF))
    single = decoder("CP936")(b"\x80")
    if single != 0x20AC:
        sys.exit("gentables: glibc CP936 byte 80 is no longer U+20AC")
    table[0x80] = single
    check_count("Cp936toUCS2", table, 21792)
    enc, extra = inverse("CP936", table)
    if extra:
        sys.exit("gentables: cp936 is no longer one to one")
    return table, enc


def cp950():
    print("cp950 (glibc CP950)")
    table = double_bytes("CP950", range(0x81, 0xFF))
    private = [c for c, cp in table.items() if is_private(cp)]
    for c in private:
        del table[c]
    note("cp950: glibc decodes %d codes 0xC6A1-0xC8FE to private use; they are left out" % len(private))
    check_count("Cp950toUCS2", table, 13503)

    def prefer(cp, codes):
        f9 = [c for c in codes if c >> 8 == 0xF9]
        return f9[0] if len(f9) == 1 else None

    enc, extra = inverse("CP950", table, prefer=prefer,
                         code_bytes=lambda raw: int.from_bytes(raw, "big"))
    dup = collections.defaultdict(list)
    for code, cp in table.items():
        dup[cp].append(code)
    encode = encoder("CP950")
    for cp, codes in sorted(dup.items()):
        if len(codes) < 2:
            continue
        glibc = int.from_bytes(encode(cp), "big")
        note("cp950: U+%04X is decoded from %s; encoded to %X (glibc: %X)"
             % (cp, " and ".join("%X" % c for c in sorted(codes)), enc[cp], glibc))
    check_count("UCS2toCp950", enc, 13493)
    return table, enc


# --- single-byte sets ----------------------------------------------------------

SIMPLE = [
    # descriptor, glibc name, first mapped byte, entries
    ("winoem", "IBM437", 0x80, 128),
    ("macosroman", "MACINTOSH", 0x80, 128),
    ("iso8859_15", "ISO-8859-15", 0xA0, 96),
    ("iso8859_5", "ISO-8859-5", 0xA0, 96),
    ("koi8_r", "KOI8-R", 0x80, 128),
    ("cp1251", "CP1251", 0x80, 127),
    ("winansi", "CP1252", 0x80, 123),
]


def simple(name, charset, first, want):
    decode = decoder(charset)
    to_ucs = []
    for b in range(first, 0x100):
        cp = decode(bytes([b]))
        to_ucs.append(0xFFFD if cp is None else cp)
    defined = {cp: first + i for i, cp in enumerate(to_ucs) if cp != 0xFFFD}
    if len(defined) != want:
        sys.exit("gentables: %s has %d defined bytes, the converters expect %d"
                 % (name, len(defined), want))
    return to_ucs, defined


# --- output --------------------------------------------------------------------

HEAD = ("// Generated by gentables.py from the C library's iconv tables; do not edit.\n"
        "// clang-format off\n")


def pairs_text(pairs):
    lines = []
    for i in range(0, len(pairs), 8):
        lines.append("    " + " ".join("{0x%04x,0x%04x}," % p for p in pairs[i:i + 8]))
    return "\n".join(lines)


def table_def(cls, member, mapping):
    pairs = sorted(mapping.items())
    return ("const CvtPair %s::%s[] = {\n%s\n};\nconst int %s::%sCount = %d;\n"
            % (cls, member, pairs_text(pairs), cls, member, len(pairs)))


def write(filename, header, body):
    path = os.path.join(HERE, filename)
    with open(path, "w") as out:
        out.write(HEAD + '#include "%s"\n\n' % header + body)
    print("wrote", filename)


def main():
    sj, sj_enc = shiftjis()
    write("sjistables.cpp", "sys/charset/charsetcvtjp.h",
          table_def("CharSetCvtShiftJistoUTF8", "ShiftJistoUCS2", sj) + "\n" +
          table_def("CharSetCvtUTF8toShiftJis", "UCS2toShiftJis", sj_enc))
    eu, eu_enc = eucjp(sj)
    write("eucjptables.cpp", "sys/charset/charsetcvtjp.h",
          table_def("CharSetCvtEUCJPtoUTF8", "EUCJPtoUCS2", eu) + "\n" +
          table_def("CharSetCvtUTF8toEUCJP", "UCS2toEUCJP", eu_enc))
    for num, make in (("949", cp949), ("936", cp936), ("950", cp950)):
        dec, enc = make()
        write("cp%stables.cpp" % num, "sys/charset/charsetcvtcp.h",
              table_def("CharSetCvtCp%stoUTF8" % num, "Cp%stoUCS2" % num, dec) + "\n" +
              table_def("CharSetCvtUTF8toCp%s" % num, "UCS2toCp%s" % num, enc))

    body = []
    for name, charset, first, want in SIMPLE:
        to_ucs, defined = simple(name, charset, first, want)
        lines = ["    " + ", ".join("0x%04x" % c for c in to_ucs[i:i + 8]) + ","
                 for i in range(0, len(to_ucs), 8)]
        body.append("const CvtPair %s_fromUCS2[] = {\n%s\n};\n" % (name, pairs_text(sorted(defined.items()))))
        body.append("const uint16_t %s_toUCS2[] = {\n%s\n};\n" % (name, "\n".join(lines)))
    rows = ",\n".join("    {%s_fromUCS2, %d, %s_toUCS2, 0x%02x}"
                      % (name, want, name, first) for name, _, first, want in SIMPLE)
    write("simpletables.cpp", "sys/charset/charsetcvtsimple.h",
          "namespace {\n\n" + "\n".join(body) + "\n} // namespace\n\n"
          "const SimpleCharSet SimpleCharSet::descriptors[7] = {\n" + rows + ",\n};\n")

    print("\n%d exceptions and notes" % len(notes))


if __name__ == "__main__":
    main()
