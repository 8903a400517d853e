#!/usr/bin/env python3
"""Every code quorind can answer with has words in each language of the page, and each
language words the same codes. Usage: check_error_codes.py SOURCE_DIR"""

import re
import sys
from pathlib import Path

CODE = re.compile(r'^(?:QStringLiteral\()?"([a-z0-9]+(?:-[a-z0-9]+)+)"\)?$')
# Calls of which an argument, or an item of a {...} argument, that is one word-word literal is a code.
CODE_CALL = re.compile(r'\b(?:Error|Fail|Refuse|Refusal|finish)\s*[({]')
CODE_FIELD = re.compile(r'"code"\)?\s*,\s*(?:QStringLiteral\()?"([a-z0-9-]+)"')
CODE_IN_JSON_TEXT = re.compile(r'\\"code\\":\\"([a-z0-9-]+)\\"')
NAMED = re.compile(r'const QString (\w+) = QStringLiteral\("([a-z0-9-]+)"\);')
RIGHT = re.compile(r'\{Action::\w+,\s*"([a-z-]+)"')


def without_comments(text):
    """Lines that are comments left out: an apostrophe in one would open a string."""
    return re.sub(r'^\s*//.*$', '', text, flags=re.MULTILINE)


def nesting(c):
    return 1 if c in '({[' else -1 if c in ')}]' else 0


def closing(text, at):
    """Where the bracket opened at text[at] closes, strings skipped."""
    depth, i = 0, at
    while i < len(text):
        c = text[i]
        if c in '"\'':
            i = skip_string(text, i)
            continue
        depth += nesting(c)
        if depth == 0:
            return i
        i += 1
    return len(text)


def skip_string(text, at):
    i = at + 1
    while i < len(text) and text[i] != text[at]:
        i += 2 if text[i] == '\\' else 1
    return i + 1


def arguments(text):
    """The top-level comma-separated parts of text, and those of any {...} part."""
    parts, depth, start, i = [], 0, 0, 0
    while i <= len(text):
        c = text[i] if i < len(text) else ','
        if c in '"\'':
            i = skip_string(text, i)
            continue
        depth += nesting(c)
        if c == ',' and depth == 0:
            parts.append(text[start:i].strip())
            start = i + 1
        i += 1
    for part in list(parts):
        if part.startswith('{'):
            parts += arguments(part[1:closing(part, 0)])
    return parts


def service_codes(source):
    codes = set()
    for path in sorted((source / 'service').rglob('*.cpp')):
        text = without_comments(path.read_text(encoding='utf-8'))
        named = dict(NAMED.findall(text))
        codes.update(CODE_FIELD.findall(text), CODE_IN_JSON_TEXT.findall(text))
        for call in CODE_CALL.finditer(text):
            for part in arguments(text[call.end():closing(text, call.end() - 1)]):
                found = CODE.match(part)
                if found or part in named:
                    codes.add(found.group(1) if found else named[part])
        if path.name == 'Rights.cpp':
            codes.update('forbidden-' + name for name in RIGHT.findall(text))
    return codes


def page_tables(texts):
    """The keys of each codes: {...} table in texts.js."""
    tables = []
    texts = without_comments(texts)
    for found in re.finditer(r'\bcodes:\s*\{', texts):
        block = texts[found.end():closing(texts, found.end() - 1)]
        keys, depth, i = set(), 0, 0
        while i < len(block):
            c = block[i]
            if c in '"\'' or c.isalpha():
                end = skip_string(block, i) if c in '"\'' else re.match(r'\w+', block[i:]).end() + i
                if depth == 0 and re.match(r'\s*:', block[end:]):
                    keys.add(block[i:end].strip('\'"'))
                i = end
                continue
            depth += nesting(c)
            i += 1
        tables.append(keys)
    return tables


def main():
    source = Path(sys.argv[1])
    codes = service_codes(source)
    tables = page_tables((source / 'service/page/texts.js').read_text(encoding='utf-8'))
    faults = []
    if len(codes) < 40 or len(tables) < 2:
        faults.append(f'found {len(codes)} codes and {len(tables)} tables: the patterns no longer fit the sources')
    for n, keys in enumerate(tables):
        if keys != tables[0]:
            faults.append(f'codes table {n + 1} differs from the first: {sorted(keys ^ tables[0])}')
        if codes - keys:
            faults.append(f'codes table {n + 1} has no words for {sorted(codes - keys)}')
    print('\n'.join(faults) or f'{len(codes)} codes worded in {len(tables)} tables')
    return 1 if faults else 0


if __name__ == '__main__':
    sys.exit(main())
