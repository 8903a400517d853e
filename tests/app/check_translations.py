#!/usr/bin/env python3
"""Every text of the editor has a finished translation in every .ts file.

check_translations.py LUPDATE WORKDIR SOURCES_FILE TS_FILE... [-- LUPDATE_OPTION...]

Each .ts file is copied to WORKDIR and brought up to date there with lupdate over the sources
named one a line in SOURCES_FILE, so that a text added to the code but not to the file comes in
unfinished and one no longer in the code turns vanished. The copies must then hold no unfinished,
vanished or obsolete message, no empty translation, the same %1, %2 and %n as each source, and
only their own language: no CJK in English, no Simplified-only character in Traditional Chinese.
"""
import re
import shutil
import subprocess
import sys
import xml.etree.ElementTree as ET
from pathlib import Path

# Characters of the Simplified source texts that Traditional Chinese writes otherwise.
SIMPLIFIED_ONLY = set(
    "与个为乐从传体击务动励号吗启响处复双变宽导将属应开当录择据数断无时显机权标检没测浏点电确级统"
    "编脑规览认议记设话误请读调较辅辑输边运还连选钮销错键长项验况")
CJK = re.compile("[\u2e80-\u9fff\uf900-\ufaff\ufe30-\ufe4f\uff00-\uffef]")
PLACEHOLDER = re.compile(r"%(?:\d+|n)")


def problems(ts: Path):
    root = ET.parse(ts).getroot()
    language = root.get("language", "")
    for context in root.iter("context"):
        name = context.findtext("name")
        for message in context.iter("message"):
            source = message.findtext("source") or ""
            where = f"{ts.name}: {name}: {source!r}"
            translation = message.find("translation")
            kind = translation.get("type") if translation is not None else "missing"
            if kind in ("unfinished", "vanished", "obsolete", "missing"):
                yield f"{where} is {kind}"
                continue
            forms = [f.text or "" for f in translation.iter("numerusform")] or [translation.text or ""]
            for text in forms:
                if not text.strip():
                    yield f"{where} has an empty translation"
                if set(PLACEHOLDER.findall(text)) != set(PLACEHOLDER.findall(source)):
                    yield f"{where}: {text!r} does not carry the same placeholders"
                if language.startswith("en") and CJK.search(text):
                    yield f"{where}: {text!r} is not all English"
                if language == "zh_TW" and SIMPLIFIED_ONLY & set(text):
                    yield f"{where}: {text!r} has Simplified characters {''.join(sorted(SIMPLIFIED_ONLY & set(text)))}"


def main(argv):
    options = []
    if "--" in argv:
        options = argv[argv.index("--") + 1:]
        argv = argv[:argv.index("--")]
    lupdate, workdir, sources_file, *ts_files = argv
    work = Path(workdir)
    shutil.rmtree(work, ignore_errors=True)
    work.mkdir(parents=True)
    sources = [line for line in Path(sources_file).read_text().splitlines() if line]
    found = []
    for ts in map(Path, ts_files):
        copy = work / ts.name
        shutil.copyfile(ts, copy)
        subprocess.run([lupdate, "-silent", *options, *sources, "-ts", str(copy)], check=True)
        found += problems(copy)
    for problem in found:
        print(problem)
    print(f"{len(ts_files)} translation files, {len(found)} problems")
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
