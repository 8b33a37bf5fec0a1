#!/usr/bin/env python3
"""Writes THIRD-PARTY-NOTICES.txt for the release package: the notices of
the runtime code that the static link puts into pellorin.dll and
pellorin-host.exe (the mingw-w64 runtime and winpthreads, GCC's libgcc and
libstdc++ with the GCC Runtime Library Exception). The texts are taken from
the copyright files of the Debian packages that provided that code, so that
they match the toolchain that built the package.

    third_party_notices.py OUTPUT
"""
import subprocess
import sys

DOC = "/usr/share/doc"
MINGW_COPYRIGHT = DOC + "/mingw-w64-i686-dev/copyright"
GCC_COPYRIGHT = DOC + "/gcc-mingw-w64-i686-posix-runtime/copyright"
GPL3 = "/usr/share/common-licenses/GPL-3"
# Parts of mingw-w64 that are linked in: the C runtime start-up and library
# code, and winpthreads (not its tests, headers of other libraries or tools).
MINGW_LINKED = ("*", "mingw-w64-crt/", "mingw-w64-libraries/winpthreads/")
MINGW_NOT_LINKED = ("mingw-w64-libraries/winpthreads/tests_pthread/",)


def package_version(name):
    return subprocess.run(["dpkg-query", "-W", "-f=${Version}", name],
                          capture_output=True, text=True, check=True).stdout


def paragraphs(text):
    """The paragraphs of a machine-readable copyright file, as field dicts
    keeping each field's text as written (continuation lines included)."""
    result = []
    for block in text.split("\n\n"):
        fields, name = {}, None
        for line in block.splitlines():
            if line[:1] in (" ", "\t") and name:
                fields[name] += "\n" + line
            elif ":" in line:
                name, value = line.split(":", 1)
                fields[name] = value.strip()
        if fields:
            result.append(fields)
    return result


def linked(files_field):
    files = files_field.split()
    return any(f.startswith(MINGW_LINKED) and not f.startswith(MINGW_NOT_LINKED)
               for f in files)


def license_name(license_field):
    return license_field.split("\n", 1)[0].strip()


def unfold(field_text):
    """A field's continuation lines as plain text (" ." is an empty line)."""
    lines = []
    for line in field_text.splitlines()[1:]:
        line = line[1:] if line.startswith(" ") else line
        lines.append("" if line.strip() == "." else line)
    return "\n".join(lines)


def between(text, start, end):
    a = text.index(start)
    b = text.index(end, a) + len(end)
    return text[a:b]


def mingw_section():
    text = open(MINGW_COPYRIGHT, encoding="utf-8").read()
    paras = paragraphs(text)
    stand_alone = {license_name(p["License"]): p["License"]
                   for p in paras if "License" in p and "Files" not in p}
    out, shown = [], set()
    for p in paras:
        if "Files" not in p or not linked(p["Files"]):
            continue
        block = "Files: " + p["Files"]
        if "Copyright" in p:
            block += "\nCopyright: " + p["Copyright"]
        name = license_name(p["License"])
        block += "\nLicense: " + name
        body = unfold(p["License"])
        if body:
            block += "\n\n" + body
            shown.add(name)
        # A licence named here and written out in a paragraph of its own
        # ("BSD-2-clause-NetBSD and ISC" names two).
        for part in name.replace(" or ", " and ").split(" and "):
            if part in shown or not unfold(stand_alone.get(part, "")):
                continue
            block += "\n\n" + part + ":\n\n" + unfold(stand_alone[part])
            shown.add(part)
        out.append(block)
    return "\n\n".join(out)


def gcc_section():
    text = open(GCC_COPYRIGHT, encoding="utf-8").read()
    return "\n\n".join([
        between(text, "GCC is free software;", "for more details."),
        between(text, "The following runtime libraries are licensed",
                " - libstdc++-v3"),
        between(text, "GCC RUNTIME LIBRARY EXCEPTION",
                "requirements of the license of GCC."),
    ])


def main():
    rule = "=" * 75
    parts = [
        "Third-party notices for pellorin.dll and pellorin-host.exe\n"
        "\n"
        "Both files are linked statically with runtime code of the toolchain\n"
        "that built them. That code is covered by the notices below, taken\n"
        "from the copyright files of the Debian packages that provided it.\n"
        "Pellorin itself is under the MIT licence in LICENSE.",
        rule + "\n1. The mingw-w64 runtime and winpthreads (Debian package\n"
        "mingw-w64-i686-dev " + package_version("mingw-w64-i686-dev") + ")\n" +
        rule + "\n\n" + mingw_section(),
        rule + "\n2. GCC's runtime: libgcc and libstdc++ (Debian package\n"
        "gcc-mingw-w64-i686-posix-runtime " +
        package_version("gcc-mingw-w64-i686-posix-runtime") + ")\n" + rule +
        "\n\nThese libraries are under the GNU General Public License,\n"
        "version 3 or later, with the GCC Runtime Library Exception, version\n"
        "3.1, which allows pellorin.dll and pellorin-host.exe to be conveyed\n"
        "under terms of Pellorin's choice.\n\n" + gcc_section(),
        rule + "\n3. The GNU General Public License, version 3\n" + rule +
        "\n\n" + open(GPL3, encoding="utf-8").read().strip(),
    ]
    with open(sys.argv[1], "w", encoding="utf-8", newline="\r\n") as f:
        f.write("\n\n\n".join(parts) + "\n")


if __name__ == "__main__":
    main()
