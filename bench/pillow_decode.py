#!/usr/bin/python3
"""Times Pillow decoding one image file: pillow_decode.py FILE COUNT.

Decodes the file a few times to warm up, then prints COUNT lines, the
processor seconds of each further decode (open and load, from the file's
bytes in memory; the thread's CPU time, which other work on a busy machine
does not inflate), then the image's size and mode on a last line.
"""
import io
import sys
import time

from PIL import Image

WARM_UP = 5


def main():
    path, count = sys.argv[1], int(sys.argv[2])
    with open(path, "rb") as f:
        data = f.read()
    for _ in range(WARM_UP):
        Image.open(io.BytesIO(data)).load()
    image = None
    for _ in range(count):
        start = time.thread_time()
        image = Image.open(io.BytesIO(data))
        image.load()
        print(f"{time.thread_time() - start:.9f}")
    print(f"size {image.size[0]}x{image.size[1]} {image.mode}")


if __name__ == "__main__":
    main()
