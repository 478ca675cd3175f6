#!/usr/bin/env python3
"""Generates the benchmark's statements.

    gen_statements.py OUTDIR SIZE_MB...

For every shape and size it writes OUTDIR/SHAPE-SIZEmb.ofx (or .qif), and
for the SGML parser OUTDIR/osx/SHAPE-SIZEmb.sgml: the same body without the
KEY:VALUE header (which is not SGML), UTF-16 without its mark, beside one
document type per shape (OUTDIR/osx/SHAPE.dtd) and an SGML declaration
(OUTDIR/osx/ofx.dcl). OUTDIR/manifest.json describes every file. Sizes are
in units of 10^6 bytes; a file is at most one transaction (or one chain)
above its size. Running it again with the same sizes rewrites nothing.
"""
import json
import os
import sys

MB = 1000 * 1000
SHAPES = ["noend", "endtags", "names50k", "nested", "utf16le", "qif"]
DISTINCT_NAMES = 50000
CHAIN_DEPTH = 200  # below the converter's limit of 256 with the five levels above it
AGGREGATES = {"OFX", "SIGNONMSGSRSV1", "SONRS", "STATUS", "FI", "BANKMSGSRSV1", "STMTTRNRS",
              "STMTRS", "BANKACCTFROM", "BANKTRANLIST", "STMTTRN", "LEDGERBAL", "AVAILBAL"}

PAYEES = ["PAGAMENTO CONTA DE LUZ", "TRANSFERÊNCIA RECEBIDA", "COMPRA CARTÃO DÉBITO",
          "SAQUE CAIXA ELETRÔNICO", "PIX ENVIADO", "TARIFA BANCÁRIA", "DEPÓSITO EM CHEQUE"]
MEMOS = ["Companhia Energética - fatura nº {n}", "Salário referente ao mês {n}",
         "Padaria São João e Filhos {n}", "Agência Centro, terminal {n}",
         "Aluguel do apartamento {n}", "Manutenção de conta {n}", "Farmácia Popular {n}"]


def header(utf16):
    enc, charset = ("UNICODE", "NONE") if utf16 else ("USASCII", "1252")
    return ("OFXHEADER:100\r\nDATA:OFXSGML\r\nVERSION:102\r\nSECURITY:NONE\r\n"
            f"ENCODING:{enc}\r\nCHARSET:{charset}\r\nCOMPRESSION:NONE\r\n"
            "OLDFILEUID:NONE\r\nNEWFILEUID:NONE\r\n\r\n")


class Body:
    """Builds the SGML body as a list of lines and counts what goes in."""

    def __init__(self, end_tags):
        self.end_tags = end_tags
        self.parts = []
        self.size = 0
        self.elements = 0
        self.names = set()

    def add(self, text):
        self.parts.append(text)
        self.size += len(text)

    def open(self, name, indent=0):
        self.names.add(name)
        self.elements += 1
        self.add(" " * indent + f"<{name}>\r\n")

    def close(self, name, indent=0):
        self.add(" " * indent + f"</{name}>\r\n")

    def leaf(self, name, value, indent=0):
        self.names.add(name)
        self.elements += 1
        end = f"</{name}>" if self.end_tags else ""
        self.add(" " * indent + f"<{name}>{value}{end}\r\n")


def statement_head(b):
    b.open("OFX")
    b.open("SIGNONMSGSRSV1", 2)
    b.open("SONRS", 4)
    b.open("STATUS", 6)
    b.leaf("CODE", "0", 8)
    b.leaf("SEVERITY", "INFO", 8)
    b.close("STATUS", 6)
    b.leaf("DTSERVER", "20261218120000[-3:BRT]", 6)
    b.leaf("LANGUAGE", "POR", 6)
    b.open("FI", 6)
    b.leaf("ORG", "Banco Exemplo S.A.", 8)
    b.leaf("FID", "999", 8)
    b.close("FI", 6)
    b.close("SONRS", 4)
    b.close("SIGNONMSGSRSV1", 2)
    b.open("BANKMSGSRSV1", 2)
    b.open("STMTTRNRS", 4)
    b.leaf("TRNUID", "1", 6)
    b.open("STATUS", 6)
    b.leaf("CODE", "0", 8)
    b.leaf("SEVERITY", "INFO", 8)
    b.close("STATUS", 6)
    b.open("STMTRS", 6)
    b.leaf("CURDEF", "BRL", 8)
    b.open("BANKACCTFROM", 8)
    b.leaf("BANKID", "999", 10)
    b.leaf("BRANCHID", "0001", 10)
    b.leaf("ACCTID", "12345-6", 10)
    b.leaf("ACCTTYPE", "CHECKING", 10)
    b.close("BANKACCTFROM", 8)
    b.open("BANKTRANLIST", 8)
    b.leaf("DTSTART", "20260101", 10)
    b.leaf("DTEND", "20261218", 10)


TAIL_RESERVE = 400


def statement_tail(b):
    b.close("BANKTRANLIST", 8)
    b.open("LEDGERBAL", 8)
    b.leaf("BALAMT", "12345.67", 10)
    b.leaf("DTASOF", "20261218", 10)
    b.close("LEDGERBAL", 8)
    b.close("STMTRS", 6)
    b.close("STMTTRNRS", 4)
    b.close("BANKMSGSRSV1", 2)
    b.close("OFX")


def transaction(b, i):
    b.open("STMTTRN", 10)
    credit = i % 5 == 0
    b.leaf("TRNTYPE", "CREDIT" if credit else "DEBIT", 12)
    b.leaf("DTPOSTED", f"2026{1 + i % 12:02d}{1 + i % 28:02d}120000[-3:BRT]", 12)
    cents = 100 + (i * 7919) % 500000
    b.leaf("TRNAMT", f"{'' if credit else '-'}{cents // 100}.{cents % 100:02d}", 12)
    b.leaf("FITID", f"2026{i:010d}", 12)
    b.leaf("NAME", PAYEES[i % len(PAYEES)], 12)
    b.leaf("MEMO", MEMOS[i % len(MEMOS)].format(n=i), 12)
    b.close("STMTTRN", 10)


def plain(target, end_tags, unit_bytes=1):
    b = Body(end_tags)
    statement_head(b)
    i = 0
    while (len(header(unit_bytes == 2)) + b.size + TAIL_RESERVE) * unit_bytes < target:
        transaction(b, i)
        i += 1
    statement_tail(b)
    return b, {"transactions": i}


def names50k(target):
    # Leaves without end tags: each transaction carries the usual fields and
    # forty more names taken in turn from 50,000, so that even the smallest
    # file holds every name.
    b = Body(False)
    statement_head(b)
    i = 0
    k = 0
    while len(header(False)) + b.size + TAIL_RESERVE < target:
        b.open("STMTTRN", 10)
        b.leaf("TRNTYPE", "DEBIT", 12)
        b.leaf("DTPOSTED", f"2026{1 + i % 12:02d}{1 + i % 28:02d}", 12)
        b.leaf("TRNAMT", f"-{1 + i % 900}.{i % 100:02d}", 12)
        b.leaf("FITID", f"N{i:010d}", 12)
        for _ in range(40):
            b.leaf(f"N{k % DISTINCT_NAMES:05d}", f"{k % 1000}.{k % 97:02d}")
            k += 1
        b.close("STMTTRN", 10)
        i += 1
    statement_tail(b)
    return b, {"transactions": i, "name_leaves": k, "distinct_names": len(b.names)}


def nested(target):
    # Chains of aggregates nested CHAIN_DEPTH deep, each level with leaves of
    # its own, about 10,000 aggregates per 10^6 bytes.
    b = Body(False)
    statement_head(b)
    chains = 0
    while len(header(False)) + b.size + TAIL_RESERVE < target:
        for level in range(1, CHAIN_DEPTH + 1):
            b.open(f"AGG{level:03d}")
            b.leaf("TRNAMT", f"-{level}.{chains % 100:02d}")
            b.leaf("FITID", f"{chains:06d}-{level:03d}")
            b.leaf("NAME", "Agregado aninhado")
            b.leaf("MEMO", f"Nível {level} de {CHAIN_DEPTH}")
        for level in range(CHAIN_DEPTH, 0, -1):
            b.close(f"AGG{level:03d}")
        chains += 1
    statement_tail(b)
    return b, {"chains": chains, "depth": CHAIN_DEPTH, "aggregates": chains * CHAIN_DEPTH,
               "max_element_depth": CHAIN_DEPTH + 6}


def qif(target):
    out = ["!Type:Bank\r\n"]
    size = len(out[0])
    i = 0
    while size < target:
        cents = 100 + (i * 7919) % 500000
        rec = [f"D{1 + i % 12:02d}/{1 + i % 28:02d}/2026", f"T-{cents // 100:,}.{cents % 100:02d}",
               f"N{1000 + i}", f"P{PAYEES[i % len(PAYEES)].title()}", f"M{MEMOS[i % len(MEMOS)].format(n=i)}"]
        if i % 4 == 3:
            rec += ["SAlimentação", "EMercearia e hortifrúti", "$-10.00", "SCasa:Limpeza", "EProdutos", "$-5.00"]
        else:
            rec.append("LDespesas:Diversas")
        rec.append("^")
        text = "\r\n".join(rec) + "\r\n"
        out.append(text)
        size += len(text.encode("cp1252"))
        i += 1
    return "".join(out).encode("cp1252"), {"transactions": i}


def dtd(names):
    lines = ["<!DOCTYPE OFX ["]
    for name in sorted(names):
        if name in AGGREGATES or name.startswith("AGG"):
            lines.append(f"<!ELEMENT {name} - - ANY>")
        else:
            lines.append(f"<!ELEMENT {name} - O (#PCDATA)>")
    lines.append("]>")
    return "\n".join(lines) + "\n"


# A declaration for the reference concrete syntax with the quantities raised:
# OFX names are longer than the reference NAMELEN of 8, and a DTD with 50,000
# elements needs a larger capacity.
SGML_DECLARATION = """<!SGML "ISO 8879:1986"
CHARSET
  BASESET "ISO 646:1983//CHARSET International Reference Version (IRV)//ESC 2/5 4/0"
  DESCSET 0 9 UNUSED 9 2 9 11 2 UNUSED 13 1 13 14 18 UNUSED 32 95 32 127 1 UNUSED
  BASESET "ISO Registration Number 100//CHARSET ECMA-94 Right Part of Latin Alphabet Nr. 1//ESC 2/13 4/1"
  DESCSET 128 32 UNUSED 160 96 32
CAPACITY SGMLREF TOTALCAP 99999999 ENTCAP 99999999 ELEMCAP 99999999 GRPCAP 99999999
SCOPE DOCUMENT
SYNTAX SHUNCHAR CONTROLS 0 1 2 3 4 5 6 7 8 11 12 14 15 16 17 18 19 20 21 22 23 24 25 26 27 28 29 30 31 127
  BASESET "ISO 646:1983//CHARSET International Reference Version (IRV)//ESC 2/5 4/0"
  DESCSET 0 128 0
  FUNCTION RE 13 RS 10 SPACE 32 TAB SEPCHAR 9
  NAMING LCNMSTRT "" UCNMSTRT "" LCNMCHAR ".-_" UCNMCHAR ".-_" NAMECASE GENERAL NO ENTITY NO
  DELIM GENERAL SGMLREF SHORTREF NONE
  NAMES SGMLREF
  QUANTITY SGMLREF NAMELEN 64 TAGLVL 1000 GRPCNT 1000 GRPGTCNT 1000 LITLEN 65000 ATTCNT 1000 ATTSPLEN 65000
FEATURES MINIMIZE DATATAG NO OMITTAG YES RANK NO SHORTTAG YES
  LINK SIMPLE NO IMPLICIT NO EXPLICIT NO
  OTHER CONCUR NO SUBDOC NO FORMAL YES
APPINFO NONE>
"""


def write(path, data):
    with open(path, "wb") as f:
        f.write(data)


def main():
    outdir = sys.argv[1]
    sizes = [int(s) for s in sys.argv[2:]] or [1, 10, 50]
    manifest_path = os.path.join(outdir, "manifest.json")
    if os.path.exists(manifest_path):
        with open(manifest_path) as f:
            old = json.load(f)
        if old.get("sizes") == sizes and all(os.path.exists(e["path"]) for e in old["files"]):
            print(f"statements in {outdir} are up to date")
            return
    os.makedirs(os.path.join(outdir, "osx"), exist_ok=True)
    write(os.path.join(outdir, "osx", "ofx.dcl"), SGML_DECLARATION.encode("ascii"))
    files = []
    for shape in SHAPES:
        for n in sizes:
            target = n * MB
            entry = {"shape": shape, "mb": n}
            if shape == "qif":
                data, info = qif(target)
                path = os.path.join(outdir, f"{shape}-{n}mb.qif")
                write(path, data)
                entry.update(kind="qif", path=path, bytes=len(data), **info)
                files.append(entry)
                continue
            if shape == "noend":
                body, info = plain(target, False)
            elif shape == "endtags":
                body, info = plain(target, True)
            elif shape == "utf16le":
                body, info = plain(target, False, 2)
            elif shape == "names50k":
                body, info = names50k(target)
            else:
                body, info = nested(target)
            text = "".join(body.parts)
            utf16 = shape == "utf16le"
            if utf16:
                data = b"\xff\xfe" + (header(True) + text).encode("utf-16-le")
                sgml = text.encode("utf-16-le")
            else:
                data = (header(False) + text).encode("cp1252")
                sgml = text.encode("cp1252")
            path = os.path.join(outdir, f"{shape}-{n}mb.ofx")
            write(path, data)
            sgml_path = os.path.join(outdir, "osx", f"{shape}-{n}mb.sgml")
            write(sgml_path, sgml)
            dtd_path = os.path.join(outdir, "osx", f"{shape}.dtd")
            write(dtd_path, dtd(body.names).encode("ascii"))
            entry.update(kind="ofx", path=path, bytes=len(data), osx_body=sgml_path, osx_dtd=dtd_path,
                         osx_utf16=utf16, elements=body.elements, **info)
            files.append(entry)
        print(f"generated {shape}")
    with open(manifest_path, "w") as f:
        json.dump({"sizes": sizes, "files": files}, f, indent=1)


if __name__ == "__main__":
    main()
