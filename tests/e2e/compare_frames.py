#!/usr/bin/env python3
"""Compares decoded frames with the source frames of a render and checks an error bound.

usage: compare_frames.py SOURCE.rgba DECODED.rgba WIDTH HEIGHT FRAMES MODE MIN_PSNR
Both files hold 8-bit RGBA frames one after the other. MODE picks what the movie keeps:
  rgb   colour only (the decoded alpha must be opaque)
  rgba  colour and alpha
  luma  one channel, (R + G + B) / 3 of the source truncated, in the decoded R, G and B
Prints the PSNR in dB and exits 1 when it is below MIN_PSNR or the sizes differ.
"""
import math
import sys


def psnr(squared_error, count):
    if squared_error == 0:
        return float("inf")
    return 10 * math.log10(255.0 * 255.0 * count / squared_error)


def main():
    src_path, dec_path, w, h, n, mode, bound = sys.argv[1:8]
    w, h, n, bound = int(w), int(h), int(n), float(bound)
    src = open(src_path, "rb").read()
    dec = open(dec_path, "rb").read()
    size = w * h * 4 * n
    if len(src) != size or len(dec) != size:
        print(f"sizes differ: source {len(src)}, decoded {len(dec)}, expected {size} bytes")
        return 1
    err = 0
    count = 0
    opaque_faults = 0
    for i in range(0, size, 4):
        r, g, b, a = src[i], src[i + 1], src[i + 2], src[i + 3]
        dr, dg, db, da = dec[i], dec[i + 1], dec[i + 2], dec[i + 3]
        if mode == "luma":
            y = (r + g + b) // 3
            err += (dr - y) ** 2 + (dg - y) ** 2 + (db - y) ** 2
            count += 3
        else:
            err += (dr - r) ** 2 + (dg - g) ** 2 + (db - b) ** 2
            count += 3
            if mode == "rgba":
                err += (da - a) ** 2
                count += 1
            elif da != 255:
                opaque_faults += 1
    value = psnr(err, count)
    print(f"PSNR {value:.2f} dB (bound {bound:.1f} dB, {mode})")
    if opaque_faults:
        print(f"{opaque_faults} pixels of an opaque movie decode with alpha below 255")
        return 1
    return 0 if value >= bound else 1


if __name__ == "__main__":
    sys.exit(main())
