#!/usr/bin/env python3
"""Writes the seed corpora of the fuzz targets from the documented examples.

Each seed is laid out as its fuzzer reads its input (see the *_fuzzer.cpp
files). Run again after changing a layout; crash inputs kept as regression
cases live beside the seeds under names that start with "regress-" and are
left alone.
"""
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))


def units(text):
    return text.encode("utf-16-le", "surrogatepass")


def number(n):
    return "%010d" % n


def packet(fields):
    return number(len(fields)) + "".join(number(len(f)) + f for f in fields)


def write(target, name, data):
    folder = os.path.join(HERE, "corpus", target)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)


def sized_units(text):  # Input::Units: one length byte, then the units
    return bytes([len(text)]) + units(text)


def sized_bytes(data):  # Input::Bytes: two length bytes, then the bytes
    return struct.pack("<H", len(data)) + data


def field_packet():
    # Mode byte even: arbitrary text from a start position.
    arbitrary = {
        "result-42": (0, "00000000020000000006result000000000242"),
        "three-with-empty": (0, packet(["", "path", "C:\\data\\app.ini"])),
        "count-too-large": (0, "0000000003" + "0000000001a0000000001b"),
        "length-too-large": (0, "00000000010000000009abc"),
        "length-cut": (0, "00000000020000000001ab"),
        "atol-forms": (0, "  12abcdef" + "12        " + "-000000001x"),
        "empty-count": (0, "0000000000"),
        "start-at-end": (4, "ini."),
        "request-tail": (12, "ini1.getVal," + packet(["rc", "path", "x.ini"])),
    }
    for name, (start, text) in arbitrary.items():
        write("field_packet", name, b"\x00" + struct.pack("<h", start) + units(text))
    # Mode byte odd: well-formed packets of the given strings.
    wellformed = {
        "pair": (["result", "42"], "", ""),
        "digits-and-nul": (["0000000012", "a,b.c", "x\x00y"], "ini.getVal,", "tail"),
        "empty-strings": (["a", "", "b"], "", "0000000009"),
    }
    for name, (fields, prefix, suffix) in wellformed.items():
        data = b"\x01" + bytes([len(fields)])
        for f in fields:
            data += sized_units(f)
        data += sized_units(prefix) + units(suffix)
        write("field_packet", "wf-" + name, data)


CRLF = "\r\n"
SETVAL_FILE = CRLF.join(["; settings", "[Main]", "  Color = red", "Size=3", "",
                         "[Other]", "x=1", "", ""]) + CRLF
DELETE_FILE = CRLF.join(["[A]", "x=1", "", "y=2", "[B]", "x=3"]) + CRLF
NOTEPAD_FILE = CRLF.join(["[Allgemein]", "Größe=1", "名前=太郎"]).encode("utf-8")


def request(command, pairs, instance="ini"):
    return instance + "." + command + "," + packet(["rc"] + pairs)


def request_seeds():
    """(name, file content, request text) for the request target."""
    p = ["path", "app.ini"]
    return [
        ("getval-example", "[main]\r\nsize=3\r\n",
         "ini1.getVal," + packet(["rc", "path", "data\\app.ini", "section", "main",
                                  "key", "size", "result", "val"])),
        ("getval", "[Main]\r\nColor = blue \r\n",
         request("getVal", p + ["section", " main ", "key", "COLOR", "result", "val"])),
        ("setval-main-size", SETVAL_FILE,
         request("setVal", p + ["section", "main", "key", "size", "value", "4"])),
        ("setval-third", SETVAL_FILE,
         request("setVal", p + ["section", "Third", "key", "k", "value", "v"])),
        ("enumsections", "[A]\r\nx=1\r\n[B]\r\n[A]\r\n",
         request("enumSections", p + ["delimiter", " | ", "result", "val"])),
        ("enumkeys", "[A]\r\nk1=1\r\n; note\r\nk2 = 2\r\n=3\r\nk1=4\r\n[B]\r\nk3=5",
         request("enumKeys", p + ["section", "a", "result", "val"])),
        ("deletekey", DELETE_FILE, request("deleteKey", p + ["section", "a", "key", "X"])),
        ("deletesection", DELETE_FILE,
         request("deleteSection", p + ["section", "A"])),
        ("spaces", "", "  ini . getval ,0000000000"),
        ("no-dot", "", "ini"),
        ("no-comma", "", "ini.getVal"),
        ("odd-pairs", "[A]\r\n", request("enumKeys", p + ["section", "A", "result"])),
        ("no-such-command", "", request("nothing", p)),
        ("nul-before-packet", "", "ini.get\x00Val," + packet(["rc"])),
    ]


def request_target():
    for name, content, text in request_seeds():
        data = bytes([1]) + sized_bytes(content.encode("cp1252")) + units(text)
        write("request", name, data)


COMMANDS = ["getVal", "setVal", "deleteKey", "deleteSection", "enumSections",
            "enumKeys"]


def ini_seed(command, content, section="", key="", value="", delimiter=None,
             default=None, exists=True, wide=False, nul_in_path=False):
    """The ini_commands layout: command, flags, file (text in the code page,
    or bytes as they are), then the parameters as code-page bytes (flag 2)
    or, wide, as units; delimiter and default as units."""
    flags = (0 if wide else 2) | (1 if exists else 0)
    if delimiter is not None:
        flags |= 32
    if default is not None:
        flags |= 64
    if nul_in_path:
        flags |= 128
    data = bytes([COMMANDS.index(command), flags])
    if exists:
        if isinstance(content, str):
            content = content.encode("cp1252")
        data += sized_bytes(content)
    for text in (section, key, value):
        data += sized_units(text) if wide else sized_bytes(text.encode("cp1252"))
    data += sized_units(delimiter or "") + sized_units(default or "")
    return data


def ini_commands_target():
    lines = lambda *ls: CRLF.join(ls)
    seeds = {
        "setval-main-size": ini_seed("setVal", SETVAL_FILE, "main", "size", "4"),
        "setval-other-y": ini_seed("setVal", SETVAL_FILE, "Other", "y", "2"),
        "setval-main-new": ini_seed("setVal", SETVAL_FILE, "Main", "New", "v"),
        "setval-third": ini_seed("setVal", SETVAL_FILE, "Third", "k", "v"),
        "setval-missing": ini_seed("setVal", "", "S", "k", "v", exists=False),
        "setval-dup-sections": ini_seed("setVal", lines("[A]", "x=1", "[B]", "[A]", "y=2"),
                                        "A", "x", "9"),
        "setval-empty-key": ini_seed("setVal", lines("[A]", "", "x=1"), "A", "", "v"),
        "setval-blanks": ini_seed("setVal", lines("[A]", "x=1"), "A", "x", "  v  "),
        "setval-lf": ini_seed("setVal", lines("[A]", "x=1"), "A", "x", "a\nb"),
        "setval-bracket-key": ini_seed("setVal", lines("[A]", "[B]", "k=1"), "A", "[B]", "v"),
        "setval-nul": ini_seed("setVal", "[A]\r\nx=\x001\r\n", "A", "x", "2"),
        "setval-ctrlz": ini_seed("setVal", "[A]\r\nx=1\r\n\x1a[B]\r\n", "A", "x", "2"),
        "setval-lf-only": ini_seed("setVal", "[A]\nx=1\n\n", "A", "y", "2"),
        "setval-long-line": ini_seed("setVal", "[A]\r\n" + "k=" + "v" * 509 + "\r\n",
                                     "A", "k", "w"),
        "getval-blue": ini_seed("getVal", lines("[Main]", "Color = blue "), " main ", "COLOR",
                                default="dflt"),
        "getval-second-section": ini_seed("getVal", lines("[A]", "x=1", "[A]", "y=2"),
                                          "A", "y", default="d"),
        "getval-open-bracket": ini_seed("getVal", lines("[A", "x=1"), "A", "x"),
        "getval-missing": ini_seed("getVal", "", "A", "x", exists=False),
        "enumsections": ini_seed("enumSections", lines("[A]", "x=1", "[B]", "[A]"),
                                 delimiter=" | "),
        "enumsections-empty-names": ini_seed("enumSections", lines("[]", "[ x ]", "[ ]")),
        "enumkeys": ini_seed("enumKeys", lines("[A]", "k1=1", "; note", "k2 = 2", "=3",
                                               "k1=4", "[B]", "k3=5"), "a", default="d"),
        "deletekey-a-x": ini_seed("deleteKey", DELETE_FILE, "a", "X"),
        "deletekey-b-x": ini_seed("deleteKey", DELETE_FILE, "B", "x"),
        "deletekey-empty-key": ini_seed("deleteKey", lines("[A]", "; note", "x=1"), "A", ""),
        "deletesection-a": ini_seed("deleteSection", DELETE_FILE, "A"),
        "deletesection-b": ini_seed("deleteSection", DELETE_FILE, "B"),
        "deletesection-open": ini_seed("deleteSection", lines("[A]", "k=1", "[B", "m=2"), "A"),
        "deletesection-missing": ini_seed("deleteSection", "", "A", exists=False),
        # Text that no line could give back is refused.
        "setval-injected-section": ini_seed("setVal", lines("[A]", "x=1"), "A", "k",
                                            "l\r\n[Injected]\r\nz=1"),
        "setval-key-with-equals": ini_seed("setVal", lines("[A]", "x=1"), "A", "a=b", "v"),
        "setval-section-with-bracket": ini_seed("setVal", "", "x]y", "k", "v",
                                                exists=False),
        # UTF-8 without a mark, as Notepad saves it, and code-page files
        # that must become UTF-16LE.
        "getval-utf8-unmarked": ini_seed(
            "getVal", NOTEPAD_FILE, "Allgemein", "名前", default="d", wide=True),
        "setval-utf8-unmarked": ini_seed(
            "setVal", NOTEPAD_FILE, "Allgemein", "Maß", "ü", wide=True),
        "setval-utf8-lone-surrogate": ini_seed(
            "setVal", NOTEPAD_FILE, "Allgemein", "k", "a\udc00", wide=True),
        "setval-code-page-to-utf16": ini_seed(
            "setVal", lines("[S]", "Café=1"), "S", "名前", "太郎", wide=True),
        "setval-new-file-utf16": ini_seed(
            "setVal", "", "S", "名前", "太郎", exists=False, wide=True),
        # A NUL unit is never cut off: a name holding one names nothing, a
        # path holding one names no file.
        "setval-nul-in-key": ini_seed("setVal", lines("[S]", "k=keep me"), "S", "k\0x",
                                      "new", wide=True),
        "getval-nul-in-section": ini_seed("getVal", lines("[S]", "k=1"), "S\0]", "k",
                                          default="d", wide=True),
        "deletekey-nul-in-key": ini_seed("deleteKey", lines("[S]", "k=1", "", "j=2"), "S",
                                         "k\0", wide=True),
        "deletesection-nul-in-path": ini_seed("deleteSection", lines("[S]", "k=1"), "S",
                                              nul_in_path=True),
        # A CR that no LF follows: no rewrite may take the file.
        "deletesection-cr-only": ini_seed("deleteSection", "[S]\rk=v\rj=2\r[T]\rx=1\r", "S"),
        "setval-cr-only": ini_seed("setVal", "[S]\rk=v\rj=2\r[T]\rx=1\r", "S", "k", "new"),
        "deletekey-reading-would-change": ini_seed(
            "deleteKey", b"[A]\r\nx=\xe9\r\n[B]\r\ny=\xc3\xa9\r\n", "A", "x"),
    }
    for name, data in seeds.items():
        write("ini_commands", name, data)


def moniker_target():
    """The moniker layout: the packet given to Set as units with a two-byte
    length, then the file parameter's value."""
    seeds = {
        "data-x": (["data", "C:\\App"], "data\\x.ini"),
        "data-upper": (["data", "C:\\App"], "DATA\\x.ini"),
        "data-alone": (["data", "C:\\App"], "data"),
        "database": (["data", "C:\\App"], "database.ini"),
        "path-ends-slash": (["data", "C:\\App\\"], "datax.ini"),
        "double-slash": (["data", "C:\\App\\"], "data\\x.ini"),
        "empty-name-dropped": (["Docs", "C:\\Docs", "", "X"], "Docs\\a.ini"),
        "odd-fields": (["A", "P", "B"], "B\\file.ini"),
        "case-twins": (["ab", "one", "AB", "two"], "Ab\\f.ini"),
        "no-match": (["data", "C:\\App"], "other.ini"),
    }
    for name, (fields, value) in seeds.items():
        text = packet(fields)
        data = struct.pack("<H", len(text)) + units(text) + units(value)
        write("moniker", name, data)
    text = "0000000002" + "0000000004dat"  # damaged: cut short
    write("moniker", "damaged", struct.pack("<H", len(text)) + units(text) + units("data"))


if __name__ == "__main__":
    field_packet()
    request_target()
    ini_commands_target()
    moniker_target()
