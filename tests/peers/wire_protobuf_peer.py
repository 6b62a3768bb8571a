"""Debian's protobuf on the other side of the wire helpers' cross-check.

  decode FILE         FILE holds one hex-encoded message a line; for each,
                      protobuf's own parser lists the fields it finds.
  build SEED COUNT    builds COUNT random messages of a dynamic message type
                      with protobuf and lists the fields each must yield.

Output, one message after another:
  M <hex of the message>      (build only; decode prints a bare M)
  F <field> <wire type> <value>
  E
A value is a decimal number for wire types 0, 1 and 5 (varints as unsigned
64-bit) and hex for wire type 2 ("-" when empty).
"""
import random
import sys

from google.protobuf import descriptor_pb2, descriptor_pool, empty_pb2, message_factory
from google.protobuf import unknown_fields

MASK64 = (1 << 64) - 1


def hexval(b):
    return b.hex() if b else "-"


def field_line(number, wire_type, value):
    shown = hexval(value) if wire_type == 2 else str(value & MASK64)
    return "F %d %d %s" % (number, wire_type, shown)


def decoded_fields(data):
    """The fields in wire order, as protobuf's parser sees them."""
    msg = empty_pb2.Empty()
    msg.ParseFromString(data)
    return [(f.field_number, f.wire_type, f.data) for f in unknown_fields.UnknownFieldSet(msg)]


def decode(path):
    with open(path) as f:
        for line in f:
            print("M")
            for number, wire_type, value in decoded_fields(bytes.fromhex(line.strip())):
                print(field_line(number, wire_type, value))
            print("E")


FD = descriptor_pb2.FieldDescriptorProto
# (number, name, type, wire type): field numbers chosen for keys of one to
# five bytes, up to the largest number protobuf allows.
SPECS = [
    (1, "u64", FD.TYPE_UINT64, 0),
    (2, "text", FD.TYPE_STRING, 2),
    (15, "i32", FD.TYPE_INT32, 0),
    (16, "s64", FD.TYPE_SINT64, 0),
    (100, "sub", FD.TYPE_MESSAGE, 2),
    (2047, "blob", FD.TYPE_BYTES, 2),
    (2048, "f32", FD.TYPE_FIXED32, 5),
    (262143, "f64", FD.TYPE_FIXED64, 1),
    (536870911, "last", FD.TYPE_BOOL, 0),
]


def message_class():
    fdp = descriptor_pb2.FileDescriptorProto(name="wire_check.proto", package="wirecheck", syntax="proto2")
    m = fdp.message_type.add(name="M")
    for number, name, ftype, _ in SPECS:
        f = m.field.add(name=name, number=number, type=ftype, label=FD.LABEL_REPEATED)
        if ftype == FD.TYPE_MESSAGE:
            f.type_name = ".wirecheck.M"
    pool = descriptor_pool.DescriptorPool()
    pool.Add(fdp)
    desc = pool.FindMessageTypeByName("wirecheck.M")
    if hasattr(message_factory, "GetMessageClass"):
        return message_factory.GetMessageClass(desc)
    return message_factory.MessageFactory(pool).GetPrototype(desc)


def random_value(rng, ftype, cls, depth):
    if ftype == FD.TYPE_UINT64:
        return rng.getrandbits(rng.randint(0, 64))
    if ftype == FD.TYPE_INT32:
        return rng.randint(-(1 << 31), (1 << 31) - 1)
    if ftype == FD.TYPE_SINT64:
        return rng.randint(-(1 << 63), (1 << 63) - 1)
    if ftype == FD.TYPE_BOOL:
        return rng.random() < 0.5
    if ftype == FD.TYPE_FIXED32:
        return rng.getrandbits(32)
    if ftype == FD.TYPE_FIXED64:
        return rng.getrandbits(64)
    if ftype == FD.TYPE_STRING:
        return "".join(chr(rng.choice([rng.randint(32, 126), rng.randint(0xA0, 0xD7FF), rng.randint(0x10000, 0x10FFFF)]))
                       for _ in range(rng.randint(0, 40)))
    if ftype == FD.TYPE_BYTES:
        return bytes(rng.getrandbits(8) for _ in range(rng.choice([0, 1, 127, 128, rng.randint(0, 400)])))
    sub = cls()
    fill(rng, sub, cls, depth + 1)
    return sub


def wire_value(ftype, value):
    """The value as it appears on the wire: varints as unsigned 64-bit."""
    if ftype == FD.TYPE_SINT64:
        return ((value << 1) ^ (value >> 63)) & MASK64
    if ftype == FD.TYPE_BOOL:
        return int(value)
    if ftype == FD.TYPE_STRING:
        return value.encode("utf-8")
    if ftype == FD.TYPE_MESSAGE:
        return value.SerializeToString()
    if isinstance(value, int):
        return value & MASK64
    return value


def fill(rng, msg, cls, depth):
    for number, name, ftype, _ in SPECS:
        if ftype == FD.TYPE_MESSAGE and depth >= 2:
            continue
        for _ in range(rng.choice([0, 0, 1, 1, 2, 3])):
            value = random_value(rng, ftype, cls, depth)
            if ftype == FD.TYPE_MESSAGE:
                getattr(msg, name).add().CopyFrom(value)
            else:
                getattr(msg, name).append(value)


def build(seed, count):
    rng = random.Random(seed)
    cls = message_class()
    for _ in range(count):
        msg = cls()
        fill(rng, msg, cls, 0)
        data = msg.SerializeToString()
        # A proto2 message serializes its fields by number, repeated ones in
        # order and unpacked.
        want = []
        for number, name, ftype, wire_type in SPECS:
            for value in getattr(msg, name):
                want.append((number, wire_type, wire_value(ftype, value)))
        got = [(n, t, v if t == 2 else v & MASK64) for n, t, v in decoded_fields(data)]
        if got != want:
            sys.exit("protobuf serialized a message in an unexpected shape")
        print("M " + hexval(data))
        for number, wire_type, value in want:
            print(field_line(number, wire_type, value))
        print("E")


if __name__ == "__main__":
    if sys.argv[1] == "decode":
        decode(sys.argv[2])
    else:
        build(int(sys.argv[2]), int(sys.argv[3]))
