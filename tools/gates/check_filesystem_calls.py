#!/usr/bin/env python3
"""Fails on every std::filesystem call under src/ that can throw.

A file name the user types or a file found on disk (a name longer than the file system
allows, a link that points to itself, a folder that cannot be searched) makes the throwing
forms raise std::filesystem::filesystem_error, which nothing in the application catches:
the process ends. Every call passes a std::error_code instead. The gate names, by file and
line:
- a call of a std::filesystem operation (however the namespace is spelled: std::filesystem,
  an alias of it, or a using-declaration) whose last argument is not a std::error_code
  declared in the same file; exists() and the is_*() tests of a file_status (the value of
  status() or symlink_status()) never throw and pass;
- a directory iterator or entry made from a path without an error_code, an iterator
  stepped with ++ (a range-for does);
- the throwing members of directory_entry (is_directory(), file_size(), ...)
  called without an error_code;
- `using namespace std::filesystem`, which would hide calls from this gate.

Usage: check_filesystem_calls.py <checkout>
"""
import os
import re
import sys

# The operations with a throwing form and an error_code form.
OPERATIONS = {
    'absolute', 'canonical', 'weakly_canonical', 'relative', 'proximate', 'copy', 'copy_file',
    'copy_symlink', 'create_directory', 'create_directories', 'create_hard_link',
    'create_symlink', 'create_directory_symlink', 'current_path', 'exists', 'equivalent',
    'file_size', 'hard_link_count', 'is_block_file', 'is_character_file', 'is_directory',
    'is_empty', 'is_fifo', 'is_other', 'is_regular_file', 'is_socket', 'is_symlink',
    'last_write_time', 'permissions', 'read_symlink', 'remove', 'remove_all', 'rename',
    'resize_file', 'space', 'status', 'symlink_status', 'temp_directory_path',
}
# Those that also take a file_status, a form that never throws.
STATUS_TESTS = {
    'exists', 'is_block_file', 'is_character_file', 'is_directory', 'is_fifo', 'is_other',
    'is_regular_file', 'is_socket', 'is_symlink',
}
ITERATORS = {'directory_iterator', 'recursive_directory_iterator'}
# Types whose constructor from a path throws.
CONSTRUCTED = ITERATORS | {'directory_entry'}
ENTRY_MEMBERS = {
    'is_block_file', 'is_character_file', 'is_directory', 'is_fifo', 'is_other',
    'is_regular_file', 'is_socket', 'is_symlink', 'file_size', 'hard_link_count',
    'last_write_time', 'symlink_status',
}

COMMENT = re.compile(r'//[^\n]*|/\*.*?\*/|"(?:\\.|[^"\\\n])*"|\'(?:\\.|[^\'\\\n])\'', re.S)
ALIAS = re.compile(r'namespace\s+(\w+)\s*=\s*(?:::)?std\s*::\s*filesystem\s*;')
USING_NAME = re.compile(r'using\s+(?:::)?std\s*::\s*filesystem\s*::\s*(\w+)\s*;')
USING_NAMESPACE = re.compile(r'using\s+namespace\s+(?:::)?std\s*::\s*filesystem\s*;')
ERROR_CODE = re.compile(r'std\s*::\s*error_code\s+(\w+)')


def blank(match):
    # Comments and literals become spaces, keeping every offset and line.
    return re.sub(r'[^\n]', ' ', match.group(0))


def arguments(text, open_paren):
    """The top-level arguments of the call whose '(' is at open_paren, and its end."""
    depth, start, args = 0, open_paren + 1, []
    for i in range(open_paren, len(text)):
        c = text[i]
        if c in '([{':
            depth += 1
        elif c in ')]}':
            depth -= 1
            if depth == 0:
                last = text[start:i].strip()
                if last or args:
                    args.append(last)
                return args, i
        elif c == ',' and depth == 1:
            args.append(text[start:i].strip())
            start = i + 1
    return args, len(text)


def check(path, text):
    code = COMMENT.sub(blank, text)
    found = []

    def report(offset, why):
        found.append(f'{path}:{code.count(chr(10), 0, offset) + 1}: {why}')

    for m in USING_NAMESPACE.finditer(code):
        report(m.start(), '`using namespace std::filesystem` hides its calls; name them')
    prefixes = [r'(?:::)?std\s*::\s*filesystem'] + [re.escape(a) for a in ALIAS.findall(code)]
    qualified = r'(?<![\w:])(?:' + '|'.join(prefixes) + r')\s*::\s*(\w+)'
    bare = set(USING_NAME.findall(code))
    names = re.compile(qualified + r'|(?<![\w:.>])(' + '|'.join(map(re.escape, bare or {'$^'})) +
                       r')\b')
    codes = set(ERROR_CODE.findall(code))

    def passes_error_code(args):
        return bool(args) and re.fullmatch(r'\w+', args[-1]) is not None and args[-1] in codes

    def is_status(arg):
        # A file_status: made by status() or symlink_status() in place, or a variable
        # declared as one.
        if re.search(r'\b(?:symlink_)?status\s*\(', arg):
            return True
        return re.fullmatch(r'\w+', arg) is not None and re.search(
            r'\bfile_status\s+' + re.escape(arg) + r'\b|\bauto\s+' + re.escape(arg) +
            r'\s*=[^;]*\b(?:symlink_)?status\s*\(', code) is not None

    iterator_names = set()
    for m in names.finditer(code):
        name = m.group(1) or m.group(2)
        after = code[m.end():]
        if name in CONSTRUCTED:
            declared = re.match(r'\s*(\w+)\s*\(', after)
            made = re.match(r'\s*\(', after)
            if declared:
                if name in ITERATORS:
                    iterator_names.add(declared.group(1))
                args, _ = arguments(code, m.end() + declared.end() - 1)
            elif made:
                args, _ = arguments(code, m.end() + made.end() - 1)
            else:
                continue
            if args and not passes_error_code(args):
                report(m.start(), f'{name} made without a std::error_code')
            if name not in ITERATORS:
                continue
            before = code[max(0, code.rfind('\n', 0, m.start()) - 200):m.start()]
            if re.search(r'for\s*\([^;]*:\s*$', before):
                report(m.start(), f'a range-for steps the {name} with ++, which throws; '
                       'step it with increment(error)')
            continue
        if name not in OPERATIONS:
            continue
        call = re.match(r'\s*\(', after)
        if not call:
            continue
        args, _ = arguments(code, m.end() + call.end() - 1)
        if passes_error_code(args):
            continue
        if name in STATUS_TESTS and len(args) == 1 and is_status(args[0]):
            continue
        report(m.start(), f'std::filesystem::{name} without a std::error_code can throw')

    for it in iterator_names:
        for m in re.finditer(r'(\+\+\s*' + re.escape(it) + r'\b|\b' + re.escape(it) +
                             r'\s*\+\+)', code):
            report(m.start(), f'directory iterator {it} stepped with ++, which throws; '
                   'step it with increment(error)')
    members = re.compile(r'(?:\.|->)\s*(' + '|'.join(ENTRY_MEMBERS) + r')\s*\(\s*\)')
    for m in members.finditer(code):
        report(m.start(), f'directory_entry::{m.group(1)}() without a std::error_code can throw')
    return found


def main():
    if len(sys.argv) != 2:
        print(__doc__, file=sys.stderr)
        return 2
    src = os.path.join(sys.argv[1], 'src')
    if not os.path.isdir(src):
        print(f'no src/ under {sys.argv[1]}', file=sys.stderr)
        return 2
    found = []
    for folder, _, files in os.walk(src):
        for name in sorted(files):
            if not name.endswith(('.h', '.cpp', '.hpp', '.cc', '.in')):
                continue
            full = os.path.join(folder, name)
            with open(full, encoding='utf-8', errors='replace') as f:
                found += check(os.path.relpath(full, sys.argv[1]), f.read())
    if found:
        print('std::filesystem calls that can throw (pass a std::error_code):')
        print('\n'.join(sorted(found)))
        return 1
    return 0


if __name__ == '__main__':
    sys.exit(main())
