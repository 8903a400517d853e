#!/usr/bin/env python3
"""Every code in quorind's error table has words in each language of the page, and each
language words the same codes. Usage: check_error_codes.py SOURCE_DIR"""

import re
import sys
from pathlib import Path

ROW = re.compile(r'^\s*\{ErrorCode::\w+, "([a-z0-9-]+)", \d{3}, ', re.MULTILINE)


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


def service_codes(source):
    """The codes of quorind's one error table."""
    return set(ROW.findall((source / 'service/errors/ErrorCodes.cpp').read_text(encoding='utf-8')))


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
        faults.append(f'found {len(codes)} codes and {len(tables)} tables: the patterns no longer fit the error table or texts.js')
    for n, keys in enumerate(tables):
        if keys != tables[0]:
            faults.append(f'codes table {n + 1} differs from the first: {sorted(keys ^ tables[0])}')
        if codes - keys:
            faults.append(f'codes table {n + 1} has no words for {sorted(codes - keys)}')
    print('\n'.join(faults) or f'{len(codes)} codes worded in {len(tables)} tables')
    return 1 if faults else 0


if __name__ == '__main__':
    sys.exit(main())
