#!/usr/bin/python3
"""Makes the two fonts of the user interface from Debian's DejaVu Sans
Condensed cuts (fonts-dejavu-extra): renamed to the families
"Interstate-Light" and "Interstate-Bold" (style Regular each), cut down to
the Latin, punctuation and currency characters the German and English texts
use, and written with the licence text beside them into
libs/shared_app_elements/resources/fonts/.

The Bitstream Vera licence, under which DejaVu is published, allows a
modified copy under a name that holds neither "Bitstream" nor "Vera"; the
licence text travels with the files and inside the resource set.

Needs python3-fonttools (only to make the files anew):
    /usr/bin/python3 tools/make-assets/make-fonts.py [source tree]
"""
import os
import shutil
import sys

from fontTools import subset
from fontTools.ttLib import TTFont

SOURCE = "/usr/share/fonts/truetype/dejavu"
LICENCE = "/usr/share/doc/fonts-dejavu-extra/copyright"

FONTS = [
    ("DejaVuSansCondensed.ttf", "Interstate-Light", "Interstate-Light2.ttf"),
    ("DejaVuSansCondensed-Bold.ttf", "Interstate-Bold", "Interstate-Bold2.ttf"),
]

# Basic Latin, Latin-1, Latin Extended-A, general punctuation, currency
# signs (the euro among them), letter-like symbols and arrows.
UNICODES = (
    list(range(0x20, 0x7F))
    + list(range(0xA0, 0x180))
    + list(range(0x2000, 0x2070))
    + list(range(0x20A0, 0x20C0))
    + list(range(0x2100, 0x2150))
    + list(range(0x2190, 0x2200))
    + [0x2212, 0xFFFD]
)

# Name records that carry a family, style or full name: every one of them
# gets the new names, so no program sees the old family.
FAMILY, STYLE, UNIQUE, FULL, POSTSCRIPT = 1, 2, 3, 4, 6
DROPPED = {16, 17, 18, 21, 22, 25}


def make(source, family, target):
    # The source's own time stamp stays, so that a remake gives the same bytes.
    font = TTFont(source, recalcTimestamp=False)
    options = subset.Options()
    options.layout_features = ["*"]
    options.name_IDs = ["*"]
    options.name_languages = ["*"]
    options.notdef_outline = True
    options.hinting = True
    subsetter = subset.Subsetter(options)
    subsetter.populate(unicodes=UNICODES)
    subsetter.subset(font)

    names = font["name"]
    version = names.getDebugName(5) or ""
    names.names = [n for n in names.names if n.nameID not in DROPPED]
    values = {
        FAMILY: family,
        STYLE: "Regular",
        UNIQUE: family + " " + version,
        FULL: family,
        POSTSCRIPT: family,
    }
    for record in names.names:
        if record.nameID in values:
            record.string = values[record.nameID]
    for nameID, text in values.items():
        names.setName(text, nameID, 3, 1, 0x409)
        names.setName(text, nameID, 1, 0, 0)

    # Both are the regular style of their own family; the bold one keeps
    # its heavy outlines.
    os2 = font["OS/2"]
    os2.usWeightClass = 400
    os2.fsSelection = (os2.fsSelection & ~0b1100001) | 0b1000000
    font["head"].macStyle &= ~0b11
    if "CFF " in font:
        raise SystemExit("unexpected CFF outlines in " + source)
    font.save(target)


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else "."
    folder = os.path.join(root, "libs/shared_app_elements/resources/fonts")
    os.makedirs(folder, exist_ok=True)
    for source, family, target in FONTS:
        make(os.path.join(SOURCE, source), family, os.path.join(folder, target))
    shutil.copyfile(LICENCE, os.path.join(folder, "LICENSE.txt"))


if __name__ == "__main__":
    main()
