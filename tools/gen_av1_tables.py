#!/usr/bin/python3
"""Writes the AV1 decoder's constant tables from the AV1 specification source.

Reads the markdown source of the AV1 Bitstream & Decoding Process
Specification (release tag v1.0.0-errata1) and extracts, by name:

  - the constants of the symbol list (03.symbols.md) and the named values of
    the semantics tables (07.bitstream.semantics.md), e.g. BLOCK_8X8 = 3;
  - every table initialiser `Name[ dims ] = { ... }` of the chosen names,
    wherever it appears in the source (additional tables, syntax, decoding
    and parsing processes). Dimensions and values may use the constants.

Each table's declared dimensions are checked against its initialiser, and the
default CDFs against their invariants (strictly increasing, ending at 32768,
followed by a counter of 0). Output, in zorva/image/av1/generated/:

  ZAv1Constants.h   constexpr ints of the named constants
  ZAv1Tables.h/.cpp the block, transform and context tables (TABLES below)
  ZAv1ReconTables.h/.cpp the residual's tables (RECON_TABLES below)
  ZAv1PredictionTables.h/.cpp, ZAv1FilterTables.h/.cpp prediction and filter tables
  ZAv1DefaultCdfs.h/.cpp the default CDFs (CDFS below), in the source's shape

To add tables (scans, quantizers, filter taps), add their names to TABLES
(element types are chosen from the value range unless given) and run again.

Usage: tools/gen_av1_tables.py <av1-spec folder> <output folder>
"""
import hashlib
import os
import re
import sys

TAG = "v1.0.0-errata1"
SRC, OUT = sys.argv[1], sys.argv[2]
FILES = [
    "03.symbols.md",
    "06.bitstream.syntax.md",
    "07.bitstream.semantics.md",
    "08.decoding.process.md",
    "09.parsing.process.md",
    "10.additional.tables.md",
]

# Tables of the block syntax. Name -> element type (None: smallest that fits).
TABLES = [
    "Mi_Width_Log2",
    "Mi_Height_Log2",
    "Num_4x4_Blocks_Wide",
    "Num_4x4_Blocks_High",
    "Size_Group",
    "Max_Tx_Size_Rect",
    "Max_Tx_Depth",
    "Partition_Subsize",
    "Subsampled_Size",
    "Split_Tx_Size",
    "Tx_Size_Sqr",
    "Tx_Size_Sqr_Up",
    "Tx_Width",
    "Tx_Height",
    "Tx_Width_Log2",
    "Tx_Height_Log2",
    "Intra_Mode_Context",
    "Palette_Color_Context",
    "Palette_Color_Hash_Multipliers",
    "Segmentation_Feature_Bits",
    "Segmentation_Feature_Signed",
    "Segmentation_Feature_Max",
    "Remap_Lr_Type",
    "Wiener_Taps_Min",
    "Wiener_Taps_Max",
    "Wiener_Taps_K",
    "Wiener_Taps_Mid",
    "Sgrproj_Xqd_Min",
    "Sgrproj_Xqd_Max",
    "Sgrproj_Xqd_Mid",
    "Sgr_Params",
]

# Tables of the residual: transforms, quantizers, scans and coefficient contexts.
RECON_TABLES = [
    "Cos128_Lookup",
    "Transform_Row_Shift",
    "Dc_Qlookup",
    "Ac_Qlookup",
    "Quantizer_Matrix",
    "Qm_Offset",
    "Mag_Ref_Offset_With_Tx_Class",
    "Sig_Ref_Diff_Offset",
    "Adjusted_Tx_Size",
    "Coeff_Base_Ctx_Offset",
    "Coeff_Base_Pos_Ctx_Offset",
    "Mode_To_Txfm",
    "Tx_Type_In_Set_Intra",
    "Tx_Type_In_Set_Inter",
    "Tx_Type_Intra_Inv_Set1",
    "Tx_Type_Intra_Inv_Set2",
    "Tx_Type_Inter_Inv_Set1",
    "Tx_Type_Inter_Inv_Set2",
    "Tx_Type_Inter_Inv_Set3",
    "Filter_Intra_Mode_To_Intra_Dir",
    "Default_Scan_4x4",
    "Mcol_Scan_4x4",
    "Mrow_Scan_4x4",
    "Default_Scan_4x8",
    "Mcol_Scan_4x8",
    "Mrow_Scan_4x8",
    "Default_Scan_8x4",
    "Mcol_Scan_8x4",
    "Mrow_Scan_8x4",
    "Default_Scan_8x8",
    "Mcol_Scan_8x8",
    "Mrow_Scan_8x8",
    "Default_Scan_8x16",
    "Mcol_Scan_8x16",
    "Mrow_Scan_8x16",
    "Default_Scan_16x8",
    "Mcol_Scan_16x8",
    "Mrow_Scan_16x8",
    "Default_Scan_16x16",
    "Mcol_Scan_16x16",
    "Mrow_Scan_16x16",
    "Default_Scan_4x16",
    "Mcol_Scan_4x16",
    "Mrow_Scan_4x16",
    "Default_Scan_16x4",
    "Mcol_Scan_16x4",
    "Mrow_Scan_16x4",
    "Default_Scan_16x32",
    "Default_Scan_32x16",
    "Default_Scan_32x32",
    "Default_Scan_8x32",
    "Default_Scan_32x8",
]

# Tables of intra prediction and intra block copy.
PREDICTION_TABLES = [
    "Mode_To_Angle",
    "Dr_Intra_Derivative",
    "Sm_Weights_Tx_4x4",
    "Sm_Weights_Tx_8x8",
    "Sm_Weights_Tx_16x16",
    "Sm_Weights_Tx_32x32",
    "Sm_Weights_Tx_64x64",
    "Intra_Filter_Taps",
    "Intra_Edge_Kernel",
    "Subpel_Filters",
]

# Tables of the in-loop filters.
FILTER_TABLES = [
    "Cdef_Uv_Dir",
    "Cdef_Directions",
    "Cdef_Pri_Taps",
    "Cdef_Sec_Taps",
    "Div_Table",
    "Upscale_Filter",
]

CDFS = [
    "Default_Intra_Frame_Y_Mode_Cdf",
    "Default_Uv_Mode_Cfl_Not_Allowed_Cdf",
    "Default_Uv_Mode_Cfl_Allowed_Cdf",
    "Default_Angle_Delta_Cdf",
    "Default_Intrabc_Cdf",
    "Default_Partition_W8_Cdf",
    "Default_Partition_W16_Cdf",
    "Default_Partition_W32_Cdf",
    "Default_Partition_W64_Cdf",
    "Default_Partition_W128_Cdf",
    "Default_Tx_8x8_Cdf",
    "Default_Tx_16x16_Cdf",
    "Default_Tx_32x32_Cdf",
    "Default_Tx_64x64_Cdf",
    "Default_Txfm_Split_Cdf",
    "Default_Filter_Intra_Mode_Cdf",
    "Default_Filter_Intra_Cdf",
    "Default_Segment_Id_Cdf",
    "Default_Skip_Cdf",
    "Default_Mv_Joint_Cdf",
    "Default_Mv_Sign_Cdf",
    "Default_Mv_Class_Cdf",
    "Default_Mv_Class0_Bit_Cdf",
    "Default_Mv_Bit_Cdf",
    "Default_Mv_Class0_Fr_Cdf",
    "Default_Mv_Fr_Cdf",
    "Default_Mv_Class0_Hp_Cdf",
    "Default_Mv_Hp_Cdf",
    "Default_Palette_Y_Size_Cdf",
    "Default_Palette_Uv_Size_Cdf",
] + ["Default_Palette_Size_%d_Y_Color_Cdf" % n for n in range(2, 9)] + [
    "Default_Palette_Size_%d_Uv_Color_Cdf" % n for n in range(2, 9)
] + [
    "Default_Palette_Y_Mode_Cdf",
    "Default_Palette_Uv_Mode_Cdf",
    "Default_Delta_Q_Cdf",
    "Default_Delta_Lf_Cdf",
    "Default_Intra_Tx_Type_Set1_Cdf",
    "Default_Intra_Tx_Type_Set2_Cdf",
    "Default_Inter_Tx_Type_Set1_Cdf",
    "Default_Inter_Tx_Type_Set2_Cdf",
    "Default_Inter_Tx_Type_Set3_Cdf",
    "Default_Cfl_Sign_Cdf",
    "Default_Cfl_Alpha_Cdf",
    "Default_Use_Wiener_Cdf",
    "Default_Use_Sgrproj_Cdf",
    "Default_Restoration_Type_Cdf",
    "Default_Txb_Skip_Cdf",
    "Default_Eob_Pt_16_Cdf",
    "Default_Eob_Pt_32_Cdf",
    "Default_Eob_Pt_64_Cdf",
    "Default_Eob_Pt_128_Cdf",
    "Default_Eob_Pt_256_Cdf",
    "Default_Eob_Pt_512_Cdf",
    "Default_Eob_Pt_1024_Cdf",
    "Default_Eob_Extra_Cdf",
    "Default_Dc_Sign_Cdf",
    "Default_Coeff_Base_Eob_Cdf",
    "Default_Coeff_Base_Cdf",
    "Default_Coeff_Br_Cdf",
]

# Named values exported to C++: the symbol list plus these semantic names.
ENUM_NAMES = re.compile(
    r"^(OBU_[A-Z_]+|KEY_FRAME|INTER_FRAME|INTRA_ONLY_FRAME|SWITCH_FRAME|ONLY_4X4|TX_MODE_[A-Z]+|"
    r"PARTITION_[A-Z0-9_]+|BLOCK_[0-9X]+|[A-Z0-9_]*_PRED|TX_[0-9]+X[0-9]+|RESTORE_[A-Z]+|"
    r"CFL_SIGN_[A-Z]+|MV_CLASS_[0-9]+|TX_SET_[A-Z0-9_]+)$"
)


def read(name):
    with open(os.path.join(SRC, name), encoding="utf-8") as f:
        return f.read()


def sha256(name):
    with open(os.path.join(SRC, name), "rb") as f:
        return hashlib.sha256(f.read()).hexdigest()


# ---- Constants


def symbol_constants():
    """Plain values first, then values written as shifts of earlier names
    (SUPERRES_FILTER_SHIFTS = 1 << SUPERRES_FILTER_BITS)."""
    out, shifted = {}, []
    for line in read("03.symbols.md").splitlines():
        m = re.match(r"^\|\s*`([A-Z][A-Z0-9_]*)`\s*\|\s*(-?\d+)\s*\|", line)
        if m:
            out[m.group(1)] = int(m.group(2))
        m = re.match(r"^\|\s*`([A-Z][A-Z0-9_]*)`\s*\|\s*(\d+) \\<\\< ([A-Z][A-Z0-9_]*)\s*\|", line)
        if m:
            shifted.append((m.group(1), int(m.group(2)), m.group(3)))
    for name, base, by in shifted:
        if by in out:
            out[name] = base << out[by]
    return out


def semantic_values():
    """Rows '| value | ... | NAME' of the semantics tables: the value is the cell before the name."""
    out = {}
    for line in read("07.bitstream.semantics.md").splitlines():
        cells = [c.strip() for c in line.strip().strip("|").split("|")]
        if len(cells) < 2 or not re.fullmatch(r"[A-Z][A-Z0-9_]*", cells[-1]):
            continue
        if not re.fullmatch(r"\d+", cells[-2]):
            continue
        name, value = cells[-1], int(cells[-2])
        if name in out and out[name] != value:
            sys.exit("conflicting values for %s" % name)
        out[name] = value
    return out


# ---- Table initialisers

DECL = re.compile(r"^[ \t]*([A-Z][A-Za-z0-9_]*)\s*((?:\[[^\]\n]*\]\s*)+)=\s*\{", re.M)


def evaluate(expr, consts):
    expr = " ".join(expr.split())
    if not re.fullmatch(r"[A-Za-z0-9_+\-*()<>\s]+", expr):
        sys.exit("cannot evaluate %r" % expr)
    names = set(re.findall(r"[A-Za-z_][A-Za-z0-9_]*", expr))
    missing = names - consts.keys()
    if missing:
        sys.exit("unknown names %s in %r" % (sorted(missing), expr))
    return int(eval(expr, {"__builtins__": {}}, consts))


def split_missing_commas(token):
    """Items of one initialiser slot: one expression, or several plain names
    or numbers on separate lines (the source lacks a comma after TX_32X32 in
    Split_Tx_Size); the dimension check confirms the count."""
    parts = token.split()
    if not parts:
        return []
    plain = all(re.fullmatch(r"-?[A-Za-z0-9_]+", p) for p in parts)
    if len(parts) > 1 and plain and "\n" in token.strip():
        return parts
    return [token]


def parse_body(text, start, consts):
    """Parses nested braces from text[start] == '{'; returns (nested list, end)."""
    stack, current, token, i = [], None, "", start
    while True:
        ch = text[i]
        if text.startswith("//", i):
            i = text.index("\n", i)
            continue
        if text.startswith("/*", i):
            i = text.index("*/", i) + 2
            continue
        if ch == "{":
            new = []
            if current is not None:
                current.append(new)
                stack.append(current)
            current = new
        elif ch in ",}":
            for item in split_missing_commas(token):
                current.append(evaluate(item, consts))
            token = ""
            if ch == "}":
                if not stack:
                    return current, i + 1
                current = stack.pop()
        else:
            token += ch
        i += 1


def shape_of(value):
    if not isinstance(value, list):
        return []
    inner = [shape_of(v) for v in value]
    if any(s != inner[0] for s in inner):
        sys.exit("ragged initialiser")
    return [len(value)] + (inner[0] if inner else [])


def flatten(value):
    if not isinstance(value, list):
        return [value]
    return [x for v in value for x in flatten(v)]


def find_tables(wanted, consts):
    tables = {}
    for name in FILES:
        text = read(name)
        for m in DECL.finditer(text):
            if m.group(1) not in wanted:
                continue
            dims = [evaluate(d, consts) for d in re.findall(r"\[([^\]]*)\]", m.group(2))]
            body, _ = parse_body(text, m.end() - 1, consts)
            shape = shape_of(body)
            if shape != dims:
                sys.exit("%s: declared %s, initialiser %s" % (m.group(1), dims, shape))
            if m.group(1) in tables:
                sys.exit("%s is defined twice" % m.group(1))
            tables[m.group(1)] = (dims, flatten(body), name)
    return tables


# ---- Checks


def check_cdfs(name, dims, values):
    n = dims[-1]
    for at in range(0, len(values), n):
        cdf = values[at:at + n]
        probs, counter = cdf[:-1], cdf[-1]
        ok = counter == 0 and probs[-1] == 32768 and all(a < b for a, b in zip(probs, probs[1:]))
        if not ok or probs[0] <= 0:
            sys.exit("%s: entry %d is not a CDF: %s" % (name, at // n, cdf))


# ---- Output

TYPES = [("uint8_t", 0, 255), ("int8_t", -128, 127), ("uint16_t", 0, 65535),
         ("int16_t", -32768, 32767), ("int32_t", -2**31, 2**31 - 1)]


def ctype(values):
    lo, hi = min(values), max(values)
    for t, a, b in TYPES:
        if a <= lo and hi <= b:
            return t
    sys.exit("values out of range")


def initialiser(dims, values, indent="    "):
    if len(dims) == 1:
        items = [str(v) for v in values]
        lines, line = [], indent
        for item in items:
            if len(line) + len(item) + 2 > 100:
                lines.append(line.rstrip())
                line = indent
            line += item + ", "
        lines.append(line.rstrip())
        return "{\n" + "\n".join(lines) + "\n" + indent[4:] + "}"
    step = len(values) // dims[0]
    parts = [initialiser(dims[1:], values[i * step:(i + 1) * step], indent + "    ")
             for i in range(dims[0])]
    return "{\n" + ",\n".join(indent + p for p in parts) + "\n" + indent[4:] + "}"


def header_comment(sources):
    lines = ["// Generated by tools/gen_av1_tables.py from the AV1 specification source,",
             "// release tag %s. Do not edit. Source files (SHA-256):" % TAG]
    for s in sorted(set(sources)):
        lines.append("//   %s %s" % (s, sha256(s)))
    return "\n".join(lines) + "\n"


def write(name, text):
    with open(os.path.join(OUT, name), "w", encoding="utf-8") as f:
        f.write(text)


def dims_text(dims):
    return "".join("[%d]" % d for d in dims)


def write_tables(base, names, tables, types, comment):
    decls, defs, sources = [], [], []
    for n in names:
        dims, values, src = tables[n]
        sources.append(src)
        t = types.get(n) or ctype(values)
        decls.append("extern const %s %s%s;" % (t, n, dims_text(dims)))
        defs.append("const %s %s%s = %s;\n" % (t, n, dims_text(dims), initialiser(dims, values)))
    head = header_comment(sources)
    write(base + ".h", head + "// " + comment + "\n#pragma once\n\n#include <cstdint>\n\n" +
          "\n".join(decls) + "\n")
    write(base + ".cpp", head + '#include "%s.h"\n\n' % base + "\n".join(defs))


def write_constants(consts, exported):
    lines = [header_comment(["03.symbols.md", "07.bitstream.semantics.md"]),
             "// Named constants and values of the AV1 standard.\n#pragma once\n"]
    for name in exported:
        lines.append("constexpr int %s = %d;" % (name, consts[name]))
    write("ZAv1Constants.h", "\n".join(lines) + "\n")


def main():
    symbols = symbol_constants()
    semantic = semantic_values()
    consts = dict(semantic)
    for k, v in symbols.items():
        if k in consts and consts[k] != v:
            sys.exit("conflicting values for %s" % k)
        consts[k] = v
    tables = find_tables(set(TABLES + RECON_TABLES + PREDICTION_TABLES + FILTER_TABLES + CDFS), consts)
    for n in TABLES + RECON_TABLES + PREDICTION_TABLES + FILTER_TABLES + CDFS:
        if n not in tables:
            sys.exit("table %s not found" % n)
    for n in CDFS:
        check_cdfs(n, *tables[n][:2])
    os.makedirs(OUT, exist_ok=True)
    exported = sorted(symbols) + sorted(k for k in semantic if k not in symbols and ENUM_NAMES.match(k))
    write_constants(consts, exported)
    write_tables("ZAv1Tables", TABLES, tables, {}, "Block-size, transform-size and context tables.")
    write_tables("ZAv1ReconTables", RECON_TABLES, tables, {},
                 "Transform, quantizer, scan and coefficient-context tables.")
    write_tables("ZAv1PredictionTables", PREDICTION_TABLES, tables, {},
                 "Intra prediction and intra block copy tables.")
    write_tables("ZAv1FilterTables", FILTER_TABLES, tables, {}, "In-loop filter tables.")
    write_tables("ZAv1DefaultCdfs", CDFS, tables, {n: "uint16_t" for n in CDFS},
                 "Default CDFs, each array as N cumulative values ending in 32768 and a counter.")


main()
