#!/usr/bin/env python3
"""Converts a TensorFlow Lite segmentation model into an ONNX graph for OpenCV's DNN module.

The graph works in NCHW order: its input "input" is 1×3×H×W (RGB, 0…1) and its output
"mask" is 1×1×H×W. Float16 weights are dequantised here, so the graph holds float32
constants only. Operators the person-segmentation models do not use are refused with a
clear message rather than converted on a guess.

    convert.py MODEL.tflite OUT.onnx
"""

import sys

import numpy as np
import onnx
from onnx import TensorProto, helper, numpy_helper

import tflite_model

OPSET = 14

# NHWC axis → NCHW axis.
NCHW_AXIS = {0: 0, 1: 2, 2: 3, 3: 1}


class ConversionError(Exception):
    pass


def same_pads(size, kernel, stride, dilation=1):
    """TFLite's SAME padding along one axis: (before, after)."""
    effective = (kernel - 1) * dilation + 1
    out = -(-size // stride)
    total = max((out - 1) * stride + effective - size, 0)
    return total // 2, total - total // 2


class Converter:
    def __init__(self, model):
        self.model = model
        self.nodes = []
        self.initializers = []
        self.constants = {}  # tensor index → float32/int array in TFLite (NHWC) layout
        self.names = {}
        for index, tensor in enumerate(model.tensors):
            if tensor.data is not None:
                self.constants[index] = tensor.data
        self.counter = 0

    def fresh(self, hint):
        self.counter += 1
        return "%s_%d" % (hint, self.counter)

    def const(self, value, hint):
        name = self.fresh(hint)
        self.initializers.append(numpy_helper.from_array(np.ascontiguousarray(value), name))
        return name

    def name_of(self, index):
        if index in self.names:
            return self.names[index]
        if index not in self.constants:
            raise ConversionError("tensor %d is used before it is made" % index)
        value = self.constants[index].astype(np.float32)
        # Element-wise operands in NHWC become NCHW; a per-channel vector broadcasts over C.
        if value.ndim == 4:
            value = value.transpose(0, 3, 1, 2)
        elif value.ndim == 1 and value.size > 1:
            value = value.reshape(1, -1, 1, 1)
        name = self.const(value, "c")
        self.names[index] = name
        return name

    def shape(self, index):
        return self.model.tensors[index].shape

    def weight(self, index):
        if index not in self.constants:
            raise ConversionError("weights of tensor %d are not constant" % index)
        return self.constants[index].astype(np.float32)

    def emit(self, op, inputs, output_index, activation=None, **attributes):
        out = self.fresh(op.lower())
        self.nodes.append(helper.make_node(op, inputs, [out], **attributes))
        if activation == "RELU":
            relu = self.fresh("relu")
            self.nodes.append(helper.make_node("Relu", [out], [relu]))
            out = relu
        elif activation == "RELU6":
            clipped = self.fresh("relu6")
            low, high = self.const(np.float32(0), "lo"), self.const(np.float32(6), "hi")
            self.nodes.append(helper.make_node("Clip", [out, low, high], [clipped]))
            out = clipped
        elif activation is not None:
            raise ConversionError("activation %s is not supported" % activation)
        self.names[output_index] = out

    def convert_op(self, op):
        kind, ins, out, opt = op.op, op.inputs, op.outputs[0], op.options
        if kind == "DEQUANTIZE":
            if ins[0] not in self.constants:
                raise ConversionError("DEQUANTIZE of an activation is not supported")
            self.constants[out] = self.constants[ins[0]].astype(np.float32)
        elif kind in ("CONV_2D", "DEPTHWISE_CONV_2D"):
            weights = self.weight(ins[1])
            _, height, width, _ = self.shape(ins[0])
            kh, kw = weights.shape[1], weights.shape[2]
            sh, sw = opt["stride"]
            dh, dw = opt["dilation"]
            if kind == "CONV_2D":
                onnx_weights, group = weights.transpose(0, 3, 1, 2), 1
            else:
                if opt["multiplier"] != 1:
                    raise ConversionError("depth multipliers other than 1 are not supported")
                group = weights.shape[3]
                onnx_weights = weights.transpose(3, 0, 1, 2)
            if opt["padding"] == "SAME":
                top, bottom = same_pads(height, kh, sh, dh)
                left, right = same_pads(width, kw, sw, dw)
            else:
                top = bottom = left = right = 0
            inputs = [self.name_of(ins[0]), self.const(onnx_weights, "w")]
            if len(ins) > 2 and ins[2] >= 0:
                inputs.append(self.const(self.weight(ins[2]).reshape(-1), "b"))
            self.emit("Conv", inputs, out, opt["activation"], strides=[sh, sw],
                      pads=[top, left, bottom, right], dilations=[dh, dw],
                      kernel_shape=[kh, kw], group=group)
        elif kind == "Convolution2DTransposeBias":
            if len(op.custom) < 12:
                raise ConversionError("Convolution2DTransposeBias without its parameters")
            padding, sw, sh = np.frombuffer(op.custom[:12], dtype="<i4")
            weights = self.weight(ins[1])  # O × kh × kw × I
            kh, kw = weights.shape[1], weights.shape[2]
            if padding == 1:  # SAME: the output is the input times the stride
                th, tw = max(kh - sh, 0), max(kw - sw, 0)
                pads = [th // 2, tw // 2, th - th // 2, tw - tw // 2]
            elif padding == 2:
                pads = [0, 0, 0, 0]
            else:
                raise ConversionError("unknown transposed-convolution padding %d" % padding)
            inputs = [self.name_of(ins[0]), self.const(weights.transpose(3, 0, 1, 2), "w"),
                      self.const(self.weight(ins[2]).reshape(-1), "b")]
            self.emit("ConvTranspose", inputs, out, strides=[int(sh), int(sw)], pads=pads,
                      kernel_shape=[kh, kw])
        elif kind in ("ADD", "MUL"):
            onnx_op = "Add" if kind == "ADD" else "Mul"
            self.emit(onnx_op, [self.name_of(ins[0]), self.name_of(ins[1])], out,
                      opt.get("activation"))
        elif kind == "RELU":
            self.emit("Relu", [self.name_of(ins[0])], out)
        elif kind == "LOGISTIC":
            self.emit("Sigmoid", [self.name_of(ins[0])], out)
        elif kind == "HARD_SWISH":
            self.emit("HardSwish", [self.name_of(ins[0])], out)
        elif kind == "AVERAGE_POOL_2D":
            _, height, width, _ = self.shape(ins[0])
            fh, fw = opt["filter"]
            if opt["activation"] is not None:
                raise ConversionError("activations after pooling are not supported")
            if (fh, fw) == (height, width) and opt["padding"] == "VALID":
                self.emit("GlobalAveragePool", [self.name_of(ins[0])], out)
            elif opt["padding"] == "VALID":
                self.emit("AveragePool", [self.name_of(ins[0])], out, kernel_shape=[fh, fw],
                          strides=list(opt["stride"]))
            else:
                raise ConversionError("SAME-padded average pooling is not supported")
        elif kind == "MEAN":
            axes = sorted(int(a) % 4 for a in self.constants[ins[1]].reshape(-1))
            if axes == [1, 2] and opt["keep_dims"]:
                self.emit("GlobalAveragePool", [self.name_of(ins[0])], out)
            else:
                raise ConversionError("MEAN is supported over height and width only")
        elif kind == "RESIZE_BILINEAR":
            _, height, width, _ = self.shape(ins[0])
            new_height, new_width = (int(v) for v in self.constants[ins[1]].reshape(-1))
            if opt["align_corners"]:
                mode = "align_corners"
            elif opt["half_pixel_centers"]:
                mode = "half_pixel"
            else:
                mode = "asymmetric"
            scales = np.array([1, 1, new_height / height, new_width / width], dtype=np.float32)
            self.emit("Resize", [self.name_of(ins[0]), "", self.const(scales, "scales")], out,
                      mode="linear", coordinate_transformation_mode=mode)
        else:
            raise ConversionError("operator %s is not supported" % kind)

    def convert(self):
        model = self.model
        if len(model.inputs) != 1 or len(model.outputs) != 1:
            raise ConversionError("the model must have one input and one output")
        in_shape = self.shape(model.inputs[0])
        out_shape = self.shape(model.outputs[0])
        if len(in_shape) != 4 or in_shape[3] != 3 or len(out_shape) != 4 or out_shape[3] != 1:
            raise ConversionError("expected a 1×H×W×3 input and a 1×H×W×1 output")
        self.names[model.inputs[0]] = "input"
        for op in model.operators:
            self.convert_op(op)
        last = self.names[model.outputs[0]]
        self.nodes.append(helper.make_node("Identity", [last], ["mask"]))
        nchw = lambda s: [s[0], s[3], s[1], s[2]]
        graph = helper.make_graph(
            self.nodes, "person_segmentation",
            [helper.make_tensor_value_info("input", TensorProto.FLOAT, nchw(in_shape))],
            [helper.make_tensor_value_info("mask", TensorProto.FLOAT, nchw(out_shape))],
            self.initializers)
        onnx_model = helper.make_model(graph, producer_name="vellomark-person-model",
                                       opset_imports=[helper.make_opsetid("", OPSET)])
        onnx.checker.check_model(onnx_model)
        return onnx_model


def main(argv):
    if len(argv) != 3:
        sys.stderr.write("usage: convert.py MODEL.tflite OUT.onnx\n")
        return 2
    try:
        with open(argv[1], "rb") as source:
            model = tflite_model.read_model(source.read())
        onnx_model = Converter(model).convert()
    except (OSError, tflite_model.ModelError, ConversionError) as error:
        sys.stderr.write("convert.py: %s: %s\n" % (argv[1], error))
        return 1
    onnx.save(onnx_model, argv[2])
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
