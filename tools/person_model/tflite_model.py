"""Reads a TensorFlow Lite model file (a FlatBuffer) into plain Python values.

Only what the person-segmentation models use is read: the first subgraph's tensors,
operators and their options, and the constant buffers. The FlatBuffer layout is read
directly (no generated schema code): a table starts with a signed offset back to its
vtable, whose 16-bit entries give each field's position inside the table.
"""

import struct
from dataclasses import dataclass, field

import numpy as np

# Builtin operator codes of the schema that the converter knows.
BUILTIN_NAMES = {
    0: "ADD",
    1: "AVERAGE_POOL_2D",
    3: "CONV_2D",
    4: "DEPTHWISE_CONV_2D",
    6: "DEQUANTIZE",
    14: "LOGISTIC",
    18: "MUL",
    19: "RELU",
    23: "RESIZE_BILINEAR",
    32: "CUSTOM",
    40: "MEAN",
    117: "HARD_SWISH",
}

# Tensor element types: schema value to NumPy type.
TENSOR_TYPES = {0: np.float32, 1: np.float16, 2: np.int32, 4: np.int64}


class ModelError(Exception):
    pass


class _Table:
    def __init__(self, buf, pos):
        self.buf = buf
        self.pos = pos
        (soffset,) = struct.unpack_from("<i", buf, pos)
        self.vtable = pos - soffset
        self.vtable_size, _ = struct.unpack_from("<HH", buf, self.vtable)

    def _field(self, slot):
        entry = 4 + 2 * slot
        if entry + 2 > self.vtable_size:
            return 0
        (offset,) = struct.unpack_from("<H", self.buf, self.vtable + entry)
        return offset

    def scalar(self, slot, fmt, default=0):
        offset = self._field(slot)
        if not offset:
            return default
        return struct.unpack_from("<" + fmt, self.buf, self.pos + offset)[0]

    def _target(self, slot):
        offset = self._field(slot)
        if not offset:
            return None
        at = self.pos + offset
        return at + struct.unpack_from("<I", self.buf, at)[0]

    def table(self, slot):
        at = self._target(slot)
        return None if at is None else _Table(self.buf, at)

    def vector(self, slot, fmt):
        at = self._target(slot)
        if at is None:
            return []
        (count,) = struct.unpack_from("<I", self.buf, at)
        return list(struct.unpack_from("<%d%s" % (count, fmt), self.buf, at + 4))

    def bytes(self, slot):
        at = self._target(slot)
        if at is None:
            return b""
        (count,) = struct.unpack_from("<I", self.buf, at)
        return bytes(self.buf[at + 4 : at + 4 + count])

    def string(self, slot):
        return self.bytes(slot).decode("utf-8")

    def tables(self, slot):
        at = self._target(slot)
        if at is None:
            return []
        (count,) = struct.unpack_from("<I", self.buf, at)
        out = []
        for i in range(count):
            element = at + 4 + 4 * i
            out.append(_Table(self.buf, element + struct.unpack_from("<I", self.buf, element)[0]))
        return out


@dataclass
class Tensor:
    name: str
    shape: tuple
    dtype: type
    data: np.ndarray = None  # the constant's values, None for activations


@dataclass
class Operator:
    op: str  # builtin name, or the custom code for CUSTOM
    inputs: list
    outputs: list
    options: dict = field(default_factory=dict)
    custom: bytes = b""


@dataclass
class Model:
    tensors: list
    operators: list
    inputs: list
    outputs: list


def _padding(value):
    return {0: "SAME", 1: "VALID"}[value]


def _activation(value):
    names = {0: None, 1: "RELU", 3: "RELU6"}
    if value not in names:
        raise ModelError("fused activation %d is not supported" % value)
    return names[value]


def _convolution(table, activation_slot, dilation_slot):
    """The options both convolutions share; their slots differ after the strides."""
    return {
        "padding": _padding(table.scalar(0, "b")),
        "stride": (table.scalar(2, "i", 1), table.scalar(1, "i", 1)),
        "activation": _activation(table.scalar(activation_slot, "b")),
        "dilation": (table.scalar(dilation_slot + 1, "i", 1), table.scalar(dilation_slot, "i", 1)),
    }


def _options(op, table):
    """The builtin options of an operator, by the option table's field slots."""
    if table is None:
        return {}
    if op == "CONV_2D":
        return _convolution(table, activation_slot=3, dilation_slot=4)
    if op == "DEPTHWISE_CONV_2D":
        return dict(_convolution(table, activation_slot=4, dilation_slot=5),
                    multiplier=table.scalar(3, "i", 1))
    if op == "AVERAGE_POOL_2D":
        return {
            "padding": _padding(table.scalar(0, "b")),
            "stride": (table.scalar(2, "i", 1), table.scalar(1, "i", 1)),
            "filter": (table.scalar(4, "i", 1), table.scalar(3, "i", 1)),
            "activation": _activation(table.scalar(5, "b")),
        }
    if op in ("ADD", "MUL"):
        return {"activation": _activation(table.scalar(0, "b"))}
    if op == "RESIZE_BILINEAR":
        return {
            "align_corners": bool(table.scalar(2, "B")),
            "half_pixel_centers": bool(table.scalar(3, "B")),
        }
    if op == "MEAN":
        return {"keep_dims": bool(table.scalar(0, "B"))}
    return {}


def read_model(data):
    """Parses the bytes of a .tflite file. Raises ModelError for what it cannot read."""
    if len(data) < 8 or data[4:8] != b"TFL3":
        raise ModelError("not a TensorFlow Lite model (no TFL3 identifier)")
    try:
        root = _Table(data, struct.unpack_from("<I", data, 0)[0])
        codes = []
        for code in root.tables(1):
            builtin = max(code.scalar(0, "b"), code.scalar(3, "i"))
            if builtin == 32:
                codes.append(code.string(1))
            elif builtin in BUILTIN_NAMES:
                codes.append(BUILTIN_NAMES[builtin])
            else:
                codes.append("BUILTIN_%d" % builtin)
        buffers = [b.bytes(0) for b in root.tables(4)]
        subgraphs = root.tables(2)
        if not subgraphs:
            raise ModelError("the model has no subgraph")
        graph = subgraphs[0]
        tensors = []
        for t in graph.tables(0):
            kind = t.scalar(1, "b")
            if kind not in TENSOR_TYPES:
                raise ModelError("tensor type %d is not supported" % kind)
            dtype = TENSOR_TYPES[kind]
            shape = tuple(t.vector(0, "i"))
            raw = buffers[t.scalar(2, "I")] if t.scalar(2, "I") < len(buffers) else b""
            values = None
            if raw:
                values = np.frombuffer(raw, dtype=dtype).reshape(shape).copy()
            tensors.append(Tensor(t.string(3), shape, dtype, values))
        operators = []
        for o in graph.tables(3):
            op = codes[o.scalar(0, "I")]
            operators.append(
                Operator(op, o.vector(1, "i"), o.vector(2, "i"), _options(op, o.table(4)), o.bytes(5))
            )
        return Model(tensors, operators, graph.vector(1, "i"), graph.vector(2, "i"))
    except (struct.error, IndexError, KeyError, ValueError) as error:
        raise ModelError("damaged model file: %s" % error) from error
