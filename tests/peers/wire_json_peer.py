"""Python's json module on the other side of the JSON string reader's
cross-check.

  strings SEED COUNT   prints COUNT random JSON string literals, one a line,
                       as "<hex of the literal> <hex of what json.loads
                       decodes it to, in UTF-8>" ("-" for an empty value).

The literals use every escape, \\u escapes in either case, surrogate pairs,
lone surrogates and raw non-ASCII UTF-8.  A lone high surrogate is never
followed by another \\u escape: json pairs only a real low half, while the
program's reader takes whatever \\u follows.  Lone surrogates come out of
json as such and are written with "surrogatepass", as the program writes any
code point below 0x10000.
"""
import json
import random
import sys

SHORT = {'"': '\\"', "\\": "\\\\", "/": "\\/", "\b": "\\b", "\f": "\\f", "\n": "\\n", "\r": "\\r", "\t": "\\t"}


def u_escape(rng, cp):
    digits = "%04x" % cp
    return "\\u" + "".join(c.upper() if rng.random() < 0.5 else c for c in digits)


def random_char(rng):
    kind = rng.random()
    if kind < 0.35:
        return chr(rng.randint(0x20, 0x7E))
    if kind < 0.45:
        return rng.choice(list(SHORT))
    if kind < 0.55:
        return chr(rng.randint(0, 0x1F))
    if kind < 0.75:
        return chr(rng.choice([rng.randint(0x80, 0x7FF), rng.randint(0x800, 0xD7FF), rng.randint(0xE000, 0xFFFF)]))
    if kind < 0.9:
        return chr(rng.randint(0x10000, 0x10FFFF))
    return chr(rng.randint(0xD800, 0xDFFF))  # a lone surrogate


def literal(rng):
    """The body of one literal (without its quotes)."""
    parts = []
    lone_high = False
    for _ in range(rng.randint(0, 30)):
        if lone_high:
            parts.append("x")  # a raw byte keeps the high surrogate lone
            lone_high = False
            continue
        ch = random_char(rng)
        cp = ord(ch)
        if 0xD800 <= cp <= 0xDFFF:
            parts.append(u_escape(rng, cp))
            lone_high = cp <= 0xDBFF
        elif cp >= 0x10000:
            if rng.random() < 0.5:
                parts.append(ch)
            else:
                v = cp - 0x10000
                parts.append(u_escape(rng, 0xD800 + (v >> 10)) + u_escape(rng, 0xDC00 + (v & 0x3FF)))
        elif ch in SHORT and (ch in '"\\' or rng.random() < 0.7):
            parts.append(SHORT[ch])
        elif cp < 0x20 or rng.random() < 0.2:
            parts.append(u_escape(rng, cp))
        else:
            parts.append(ch)
    return "".join(parts)


def main(seed, count):
    rng = random.Random(seed)
    for _ in range(count):
        body = literal(rng).encode("utf-8")
        decoded = json.loads(b'"' + body + b'"').encode("utf-8", "surrogatepass")
        print(body.hex() or "-", decoded.hex() or "-")


if __name__ == "__main__":
    main(int(sys.argv[2]), int(sys.argv[3]))
