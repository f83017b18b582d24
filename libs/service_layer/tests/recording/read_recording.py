#!/usr/bin/python3
"""An independent reader of a recording movie, for the tests: the SWF header
and tag sequence through Debian's yaswfp, the metadata header as XML, and
the meta and stream regions through a small AMF3 reader written from the
AMF3 format description (U29 integers, ByteArray, XML and Date values),
each packet inflated alone with zlib. Prints one JSON object.

    read_recording.py FILE           a finished movie
    read_recording.py --growing FILE a movie still being written: only the
                                     metadata header at offset 38 is trusted
"""
import json
import struct
import sys
import xml.etree.ElementTree as ET
import zlib

META_OFFSET = 38
META_LENGTH = 1024


class Malformed(Exception):
    pass


def u29(data, pos):
    value = 0
    for i in range(4):
        if pos >= len(data):
            raise Malformed("U29 cut at %d" % pos)
        byte = data[pos]
        pos += 1
        if i < 3:
            value = (value << 7) | (byte & 0x7F)
            if not byte & 0x80:
                return value, pos
        else:
            value = (value << 8) | byte
    return value, pos


def inline_bytes(data, pos, marker):
    if pos >= len(data) or data[pos] != marker:
        raise Malformed("expected marker 0x%02X at %d" % (marker, pos))
    word, pos = u29(data, pos + 1)
    if not word & 1:
        raise Malformed("a reference where an inline value was expected")
    length = word >> 1
    if pos + length > len(data):
        raise Malformed("value cut")
    return data[pos:pos + length], pos + length


def records(plain):
    out = []
    pos = 0
    while pos < len(plain):
        if plain[pos] != 0x08:
            raise Malformed("a record does not begin with a Date")
        flags, pos = u29(plain, pos + 1)
        if flags != 1:
            raise Malformed("a Date reference")
        ms, = struct.unpack_from(">d", plain, pos)
        pos += 8
        xml, pos = inline_bytes(plain, pos, 0x0B)
        record = {"time": ms, "xml": xml.decode("utf-8"), "data": ""}
        if pos < len(plain) and plain[pos] == 0x0C:
            data, pos = inline_bytes(plain, pos, 0x0C)
            record["data"] = data.hex()
        out.append(record)
    return out


def packets(region, null_ended):
    """The records of each packet of a region, and the raw packets."""
    out, raw = [], []
    pos = 0
    while pos < len(region):
        if null_ended and region[pos] == 0x01:
            break
        packet, pos = inline_bytes(region, pos, 0x0C)
        inflater = zlib.decompressobj()
        plain = inflater.decompress(packet)
        if not inflater.eof or inflater.unused_data:
            raise Malformed("a packet is not exactly one zlib stream")
        raw.append(packet.hex())
        out.append(records(plain))
    return out, raw


def header_values(text):
    root = ET.fromstring(text.rstrip(" "))
    values = {"root": root.tag}
    for child in root:
        values[child.tag] = dict(child.attrib)
        if child.text and child.text.strip():
            values[child.tag]["text"] = child.text.strip()
    return values


def main():
    growing = sys.argv[1] == "--growing"
    path = sys.argv[-1]
    with open(path, "rb") as f:
        data = f.read()
    result = {"fileSize": len(data)}
    if growing:
        text = data[META_OFFSET:META_OFFSET + META_LENGTH].split(b"\0")[0].decode("utf-8")
    else:
        from yaswfp import swfparser
        with open(path, "rb") as f:
            swf = swfparser.SWFParser(f)
        h = swf.header
        result["header"] = {
            "signature": h.Signature, "version": h.Version, "fileLength": h.FileLength,
            # yaswfp gives the RECT as (Xmin, Xmax, Ymin, Ymax).
            "xmin": h.FrameSize[0], "xmax": h.FrameSize[1], "ymin": h.FrameSize[2], "ymax": h.FrameSize[3],
            "frameRate": h.FrameRate, "frameCount": h.FrameCount}
        result["tags"] = [t.name for t in swf.tags]
        binaries, symbols, text = [], [], None
        for t in swf.tags:
            if t.name == "Metadata":
                text = t.Metadata
            elif t.name == "DefineBinaryData":
                payload = t.raw_payload
                binaries.append({"id": struct.unpack_from("<H", payload)[0], "payload": payload})
            elif t.name == "SymbolClass":
                payload = t.raw_payload
                result["symbolClassLength"] = len(payload)
                count, = struct.unpack_from("<H", payload)
                pos = 2
                for _ in range(count):
                    ident, = struct.unpack_from("<H", payload, pos)
                    end = payload.index(b"\0", pos + 2)
                    symbols.append([ident, payload[pos + 2:end].decode()])
                    pos = end + 1
        result["binaryIds"] = [b["id"] for b in binaries]
        result["binaryLengths"] = [len(b["payload"]) for b in binaries]
        result["symbols"] = symbols
    result["metaText"] = text
    values = header_values(text)
    result["metaHeader"] = values
    regions = {}
    for name, null_ended in (("MetaData", True), ("StreamData", False)):
        offset = int(values[name]["offset"])
        size = int(values[name]["size"])
        region = data[offset:offset + size]
        if len(region) != size:
            raise Malformed("the %s region runs past the file" % name)
        recs, raw = packets(region, null_ended)
        regions[name] = {"offset": offset, "size": size, "packets": recs, "raw": raw}
        if not growing:
            # The offset is where a DefineBinaryData payload's data begins.
            hits = [b for b in binaries
                    if data[offset - 6:offset] == b["payload"][:6] and
                    data[offset:offset + len(b["payload"]) - 6] == b["payload"][6:]]
            regions[name]["inAsset"] = len(hits) == 1
    result["regions"] = regions
    print(json.dumps(result))


if __name__ == "__main__":
    try:
        main()
    except (Malformed, ET.ParseError, zlib.error, KeyError, ValueError) as e:
        print(json.dumps({"error": str(e)}))
        sys.exit(1)
