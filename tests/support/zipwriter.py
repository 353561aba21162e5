"""The Python tests' own ZIP writer, with the reference CRC-32 and the raw
deflate helper they share.

An archive is a list of Entry; write_zip() lays it out record by record into
an open file (holes where large entries hold only zeros), zip_bytes() returns
the bytes. Every field an Entry leaves unset follows from the data; a field
that is set is written as given, which is how a test makes an archive lie
about itself.
"""
import io
import struct
import zlib

LOCAL = struct.Struct("<IHHHHHIIIHH")
CENTRAL = struct.Struct("<IHHHHHHIIIHHHHHII")
END = struct.Struct("<IHHHHIIH")
ZIP64_END = struct.Struct("<IQHHIIQQQQ")
ZIP64_LOCATOR = struct.Struct("<IIQI")
DESCRIPTOR = struct.Struct("<IIII")

LOCAL_SIG, CENTRAL_SIG, END_SIG = 0x04034B50, 0x02014B50, 0x06054B50
ZIP64_END_SIG, ZIP64_LOCATOR_SIG, DESCRIPTOR_SIG = 0x06064B50, 0x07064B50, 0x08074B50
ZIP64_MARK = 0xFFFFFFFF
TIME, DATE = 0x6000, 0x5A21  # 12:00:00 on 1 January 2025

crc32 = zlib.crc32  # the reference: zlib stands outside the program under test


def deflate(data, final=True):
    """Raw deflate of data at level 9. With final=False the stream is left
    open after a full flush, so pieces made alike can be put one after the
    other (and ended with b"\\x03\\x00", an empty final block)."""
    c = zlib.compressobj(9, zlib.DEFLATED, -15)
    return c.compress(data) + c.flush(zlib.Z_FINISH if final else zlib.Z_FULL_FLUSH)


class Sparse:
    """Data of `size` bytes that are zero except for (offset, bytes) pieces,
    written as a hole where the file system allows."""

    def __init__(self, size, pieces=()):
        self.size = size
        self.pieces = sorted(pieces)

    def __len__(self):
        return self.size

    def crc(self):
        crc, at, zeros = 0, 0, bytes(1 << 24)
        for off, piece in self.pieces + [(self.size, b"")]:
            while at < off:
                n = min(off - at, len(zeros))
                crc = crc32(zeros[:n], crc)
                at += n
            crc = crc32(piece, crc)
            at += len(piece)
        return crc

    def write(self, f):
        start = f.tell()
        for off, piece in self.pieces:
            f.seek(start + off)
            f.write(piece)
        if self.size and not any(off <= self.size - 1 < off + len(p) for off, p in self.pieces):
            f.seek(start + self.size - 1)
            f.write(b"\0")
        f.seek(start + self.size)


class Entry:
    """One entry. data is the uncompressed bytes (or a Sparse); method 8
    deflates it unless packed, the bytes as stored, is given; for any other
    method but 0, packed is required.

    The lies, each written only where set: crc and size (uncompressed) in
    both headers, local_name and local_flags (added bits) in the local header
    only, offset in the central record only, local_signature; central_only
    writes no local record at all (the central one points at offset)."""

    def __init__(self, name, data=b"", method=0, packed=None, flags=0, descriptor=False, external_attr=None,
                 crc=None, size=None, local_name=None, local_flags=0, offset=None, local_signature=LOCAL_SIG,
                 central_only=False, version=None, time=TIME, date=DATE):
        self.name = name.encode() if isinstance(name, str) else name
        self.data = data
        self.method = method
        if packed is None:
            packed = deflate(data) if method == 8 else data
            if method not in (0, 8):
                raise ValueError("method %d needs its packed bytes" % method)
        self.packed = packed
        self.flags = flags | (8 if descriptor else 0)
        self.descriptor = descriptor
        self.external_attr = (0x10 if self.name.endswith(b"/") else 0x20) if external_attr is None else external_attr
        self.crc = crc
        self.size = size
        self.local_name = self.name if local_name is None else local_name
        self.local_flags = local_flags
        self.offset = offset
        self.local_signature = local_signature
        self.central_only = central_only
        self.version = version
        self.time, self.date = time, date

    def declared_crc(self):
        if self.crc is None:
            self.crc = self.data.crc() if isinstance(self.data, Sparse) else crc32(self.data)
        return self.crc


class Layout:
    """Where write_zip put the records, as offsets in the file."""

    def __init__(self):
        self.local = []
        self.central = 0
        self.end = 0
        self.crcs = []


def write_zip(f, entries, comment=b"", prefix=b"", offsets_count_prefix=True, zip64=False):
    """Writes the archive into the open file f from its current position.
    With zip64 every size and offset field holds the marker, the values in
    Zip64 extra fields and the directory in a Zip64 end record."""
    layout = Layout()
    base = f.tell() + (0 if offsets_count_prefix else len(prefix))
    f.write(prefix)
    central = bytearray()
    for e in entries:
        crc, size, stored = e.declared_crc(), len(e.data) if e.size is None else e.size, len(e.packed)
        layout.crcs.append(crc)
        version = e.version or (45 if zip64 else 20 if e.method == 8 else 10)
        offset = f.tell() - base
        layout.local.append(f.tell())
        if not e.central_only:
            extra = struct.pack("<HHQQ", 1, 16, size, stored) if zip64 else b""
            sizes = (0, 0, 0) if e.descriptor else (crc, ZIP64_MARK, ZIP64_MARK) if zip64 else (crc, stored, size)
            f.write(LOCAL.pack(e.local_signature, version, e.flags | e.local_flags, e.method, e.time, e.date, *sizes,
                               len(e.local_name), len(extra)) + e.local_name + extra)
            if isinstance(e.packed, Sparse):
                e.packed.write(f)
            else:
                f.write(e.packed)
            if e.descriptor:
                f.write(DESCRIPTOR.pack(DESCRIPTOR_SIG, crc, stored, size))
        if e.offset is not None:
            offset = e.offset
        extra = struct.pack("<HHQQQ", 1, 24, size, stored, offset) if zip64 else b""
        sizes = (ZIP64_MARK, ZIP64_MARK) if zip64 else (stored, size)
        central += CENTRAL.pack(CENTRAL_SIG, 45 if zip64 else 20, version, e.flags, e.method, e.time, e.date, crc,
                                *sizes, len(e.name), len(extra), 0, 0, 0, e.external_attr,
                                ZIP64_MARK if zip64 else offset) + e.name + extra
    layout.central = f.tell()
    cd = f.tell() - base
    f.write(central)
    n = len(entries)
    if zip64:
        record = f.tell() - base
        f.write(ZIP64_END.pack(ZIP64_END_SIG, 44, 45, 45, 0, 0, n, n, len(central), cd))
        f.write(ZIP64_LOCATOR.pack(ZIP64_LOCATOR_SIG, 0, record, 1))
        n, size, cd = 0xFFFF, ZIP64_MARK, ZIP64_MARK
    else:
        size = len(central)
    layout.end = f.tell()
    f.write(END.pack(END_SIG, 0, 0, n, n, size, cd, len(comment)) + comment)
    return layout


def zip_bytes(entries, **kw):
    """The archive's bytes and its Layout; keywords as write_zip's."""
    f = io.BytesIO()
    layout = write_zip(f, entries, **kw)
    return f.getvalue(), layout
