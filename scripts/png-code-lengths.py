#!/usr/bin/env python3
"""Derives the PNG writer's deflate code lengths (platform/core/ImageFile.cpp) from the
pictures polarcurve-render writes.

Draws sample planes with the render tool given as the argument (default
build/render/polarcurve-render), counts the literal/length symbols in each file's deflate
stream, and prints the code lengths that code them in the fewest bits: a Huffman code at most
15 bits long over all 286 symbols, so that every byte and every copy length keeps a code.
The writer's parse (runs, copies of the row above, literals) does not depend on its codes, so
files of any version of the writer give the same counts.

Each picture's counts are divided by its size in deflate's fixed codes, so that a large
picture weighs no more than a small one; the pictures at scale 1 together weigh as much as
the enlarged ones. Symbols a sample never uses get a floor of 1e-4 of all symbols: 13 bits
for a literal. The code-length code, which sends these lengths in each block's header, is
the shortest for them and for each file's two distance codes.
"""
import os
import struct
import subprocess
import sys
import tempfile

FORMULAS = ['3*sin(6*t)', '2*cos(5*t)+1', 't/2', '3*sin(2*t)*cos(3*t)', '1-cos(t)',
            '2*sin(4*t)', 'cos(3*t)+1']
# Options beside -o: each formula at scales 1, 2, 4 and 8, then pictures of their own.
SAMPLES = [['-r', f, '--scale', str(s)] for f in FORMULAS for s in (1, 2, 4, 8)] + [
    ['-r', 'ln(t)', '--keep'],
    ['-r', 'sqrt(t)', '--t2', '30', '--x1', '-6', '--x2', '6', '--no-axes'],
    ['-r', '1/t', '--keep', '--t1', '0.1', '--t2', '20'],
    ['-r', '3*sin(6*t)', '--x1', '-1', '--x2', '1', '--y1', '-1', '--y2', '1'],
]
FLOOR = 1e-4
LENGTH_EXTRA = [0] * 8 + [1] * 4 + [2] * 4 + [3] * 4 + [4] * 4 + [5] * 4 + [0]
DISTANCE_EXTRA = [0, 0, 0, 0] + [k // 2 for k in range(2, 28)]
CODE_LENGTH_ORDER = [16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15]


def idat(path):
    data = open(path, 'rb').read()
    at, out = 8, b''
    while at < len(data):
        length, kind = struct.unpack('>I4s', data[at:at + 8])
        if kind == b'IDAT':
            out += data[at + 8:at + 8 + length]
        at += 12 + length
    return out


class Bits:
    def __init__(self, data):
        self.data = data
        self.at = 0

    def get(self, count):
        bits = 0
        for k in range(count):
            bits |= (self.data[self.at >> 3] >> (self.at & 7) & 1) << k
            self.at += 1
        return bits

    def symbol(self, table):
        code, length = 0, 0
        while True:
            code = code << 1 | self.get(1)
            length += 1
            if (length, code) in table:
                return table[(length, code)]


def canonical(lengths):
    """(length, code) -> symbol, codes read first bit first."""
    table, code = {}, 0
    for length in range(1, 16):
        for symbol, bits in enumerate(lengths):
            if bits == length:
                table[(length, code)] = symbol
                code += 1
        code <<= 1
    return table


def count_symbols(path):
    """The literal/length symbols of a zlib stream of fixed and dynamic blocks, and the
    stream's size in bits under deflate's fixed codes."""
    bits = Bits(idat(path)[2:])
    counts = [0] * 286
    fixed_size = 0
    last = 0
    while not last:
        last, kind = bits.get(1), bits.get(2)
        if kind == 1:
            litlen = canonical([8] * 144 + [9] * 112 + [7] * 24 + [8] * 8)
            distance = canonical([5] * 30)
        elif kind == 2:
            hlit, hdist, hclen = bits.get(5) + 257, bits.get(5) + 1, bits.get(4) + 4
            cl = [0] * 19
            for k in range(hclen):
                cl[CODE_LENGTH_ORDER[k]] = bits.get(3)
            cl_table, lengths = canonical(cl), []
            while len(lengths) < hlit + hdist:
                symbol = bits.symbol(cl_table)
                if symbol < 16:
                    lengths.append(symbol)
                elif symbol == 16:
                    lengths += [lengths[-1]] * (3 + bits.get(2))
                else:
                    lengths += [0] * (3 + bits.get(3) if symbol == 17 else 11 + bits.get(7))
            litlen, distance = canonical(lengths[:hlit]), canonical(lengths[hlit:])
        else:
            raise ValueError(f'{path}: a block of kind {kind}')
        while True:
            symbol = bits.symbol(litlen)
            counts[symbol] += 1
            fixed_size += 8 if symbol < 144 else 9 if symbol < 256 else 7 if symbol < 280 else 8
            if symbol == 256:
                break
            if symbol > 256:
                length_extra = LENGTH_EXTRA[symbol - 257]
                bits.get(length_extra)
                distance_extra = DISTANCE_EXTRA[bits.symbol(distance)]
                bits.get(distance_extra)
                fixed_size += length_extra + 5 + distance_extra
    return counts, fixed_size


def limited_huffman(weights, limit):
    """Lengths of the prefix code with the least weighted length and no code over `limit`
    bits (package-merge); every weight must be positive."""
    leaves = sorted((w, (k,)) for k, w in enumerate(weights))
    merged = list(leaves)
    for _ in range(limit - 1):
        packages = [(merged[k][0] + merged[k + 1][0], merged[k][1] + merged[k + 1][1])
                    for k in range(0, len(merged) - 1, 2)]
        merged = sorted(leaves + packages, key=lambda item: item[0])
    lengths = [0] * len(weights)
    for _, symbols in merged[:2 * len(weights) - 2]:
        for k in symbols:
            lengths[k] += 1
    return lengths


def main():
    tool = sys.argv[1] if len(sys.argv) > 1 else 'build/render/polarcurve-render'
    total = [0.0] * 286
    with tempfile.TemporaryDirectory() as folder:
        plain = [s for s in SAMPLES if '--scale' not in s or s[s.index('--scale') + 1] == '1']
        for k, options in enumerate(SAMPLES):
            path = os.path.join(folder, f'{k}.png')
            subprocess.run([tool, *options, '-o', path], stderr=subprocess.DEVNULL)
            counts, size = count_symbols(path)
            share = len(plain) if options in plain else len(SAMPLES) - len(plain)
            weight = 1 / (size * share)
            for symbol, count in enumerate(counts):
                total[symbol] += count * weight
    mass = sum(total)
    lengths = limited_huffman([max(t / mass, FLOOR) for t in total], 15)
    # The code of the code lengths: for the symbols that send these lengths, and for what
    # each picture adds (two distance codes of 1 bit with zeros between them), each at least
    # once.
    uses = [1 if k in (0, 1, 17, 18) else 0 for k in range(19)]
    for symbol, _ in run_lengths(lengths):
        uses[symbol] += 1
    used = [k for k in range(19) if uses[k]]
    code_lengths = [0] * 19
    for k, bits in zip(used, limited_huffman([uses[k] for k in used], 7)):
        code_lengths[k] = bits
    print('constexpr uint8_t TunedBits[286] = {' + ', '.join(map(str, lengths)) + '};')
    print('constexpr uint8_t CodeLengthBits[19] = {' + ', '.join(map(str, code_lengths)) + '};')


def run_lengths(lengths):
    """The code-length symbols, with their extra bits, that send `lengths` (none 0): each
    value, then 16 for 3 to 6 repeats of it."""
    out, k = [], 0
    while k < len(lengths):
        run = 1
        while k + run < len(lengths) and lengths[k + run] == lengths[k]:
            run += 1
        out.append((lengths[k], 0))
        left = run - 1
        while left >= 3:
            repeat = min(left, 6)
            out.append((16, repeat - 3))
            left -= repeat
        out += [(lengths[k], 0)] * left
        k += run
    return out


if __name__ == '__main__':
    main()
