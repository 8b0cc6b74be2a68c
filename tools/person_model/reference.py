#!/usr/bin/env python3
"""Evaluates a TensorFlow Lite segmentation model directly with NumPy, operator by operator
in the model's own NHWC layout, as the check of the ONNX conversion.

    reference.py MODEL.tflite OUT.bin

OUT.bin holds the height and width (two little-endian int32), the fixed input (H×W×3
float32, RGB) and the model's output for it (H×W float32).
"""

import struct
import sys

import numpy as np

import tflite_model


def fixed_input(height, width):
    """A deterministic picture with smooth shapes and fine detail: a disc on a gradient."""
    y, x = np.mgrid[0:height, 0:width].astype(np.float64)
    cy, cx = height * 0.45, width * 0.5
    disc = ((y - cy) ** 2 + (x - cx) ** 2 < (min(height, width) * 0.3) ** 2).astype(np.float64)
    r = 0.2 + 0.6 * disc + 0.1 * np.sin(x * 0.3)
    g = 0.3 + 0.4 * (x / width) + 0.1 * np.cos(y * 0.2)
    b = 0.5 + 0.3 * (y / height) - 0.3 * disc
    return np.clip(np.stack([r, g, b], axis=-1), 0, 1).astype(np.float32)


def pads(size, kernel, stride, padding):
    if padding == "VALID":
        return 0, 0
    out = -(-size // stride)
    total = max((out - 1) * stride + kernel - size, 0)
    return total // 2, total - total // 2


def padded(x, kh, kw, stride, padding):
    _, height, width, _ = x.shape
    top, bottom = pads(height, kh, stride[0], padding)
    left, right = pads(width, kw, stride[1], padding)
    return np.pad(x, ((0, 0), (top, bottom), (left, right), (0, 0)))


def windows(x, kh, kw, stride, out_h, out_w):
    """Each kernel tap's view of x: a list of (i, j, N×out_h×out_w×C arrays)."""
    sh, sw = stride
    for i in range(kh):
        for j in range(kw):
            yield i, j, x[:, i : i + sh * (out_h - 1) + 1 : sh, j : j + sw * (out_w - 1) + 1 : sw, :]


def out_size(size, kernel, stride, padding):
    if padding == "SAME":
        return -(-size // stride)
    return (size - kernel) // stride + 1


def conv(x, w, b, opt, depthwise):
    kh, kw = w.shape[1], w.shape[2]
    if opt["dilation"] != (1, 1):
        raise NotImplementedError("dilation")
    out_h = out_size(x.shape[1], kh, opt["stride"][0], opt["padding"])
    out_w = out_size(x.shape[2], kw, opt["stride"][1], opt["padding"])
    xp = padded(x, kh, kw, opt["stride"], opt["padding"]).astype(np.float64)
    channels = w.shape[3] if depthwise else w.shape[0]
    y = np.zeros((x.shape[0], out_h, out_w, channels))
    for i, j, view in windows(xp, kh, kw, opt["stride"], out_h, out_w):
        if depthwise:
            y += view * w[0, i, j, :]
        else:
            y += np.tensordot(view, w[:, i, j, :], axes=([3], [1]))
    if b is not None:
        y += b
    return activation(y, opt.get("activation"))


def activation(y, kind):
    if kind == "RELU":
        return np.maximum(y, 0)
    if kind == "RELU6":
        return np.clip(y, 0, 6)
    return y


def resize_bilinear(x, new_h, new_w, align_corners, half_pixel):
    _, height, width, _ = x.shape

    def coords(out, size):
        o = np.arange(out, dtype=np.float64)
        if align_corners and out > 1:
            src = o * (size - 1) / (out - 1)
        elif half_pixel:
            src = (o + 0.5) * size / out - 0.5
        else:
            src = o * size / out
        src = np.clip(src, 0, size - 1)
        low = np.floor(src).astype(int)
        high = np.minimum(low + 1, size - 1)
        return low, high, src - low

    y0, y1, fy = coords(new_h, height)
    x0, x1, fx = coords(new_w, width)
    top = x[:, y0][:, :, x0] * (1 - fx)[None, None, :, None] + x[:, y0][:, :, x1] * fx[None, None, :, None]
    bottom = x[:, y1][:, :, x0] * (1 - fx)[None, None, :, None] + x[:, y1][:, :, x1] * fx[None, None, :, None]
    return top * (1 - fy)[None, :, None, None] + bottom * fy[None, :, None, None]


def transpose_conv_bias(x, w, b, stride):
    """Each input pixel spreads its weighted channels over a kh×kw block of the output."""
    kh, kw = w.shape[1], w.shape[2]
    sh, sw = stride
    n, height, width, _ = x.shape
    full = np.zeros((n, (height - 1) * sh + kh, (width - 1) * sw + kw, w.shape[0]))
    for i in range(kh):
        for j in range(kw):
            full[:, i : i + sh * (height - 1) + 1 : sh, j : j + sw * (width - 1) + 1 : sw, :] += (
                np.tensordot(x, w[:, i, j, :], axes=([3], [1])))
    # SAME: the output is the input times the stride, the surplus cut evenly.
    out_h, out_w = height * sh, width * sw
    top, left = (full.shape[1] - out_h) // 2, (full.shape[2] - out_w) // 2
    return full[:, top : top + out_h, left : left + out_w, :] + b


def evaluate(model, picture):
    values = {}
    for index, tensor in enumerate(model.tensors):
        if tensor.data is not None:
            values[index] = tensor.data.astype(np.float64)
    values[model.inputs[0]] = picture[None].astype(np.float64)
    for op in model.operators:
        ins = [values.get(i) for i in op.inputs]
        opt = op.options
        if op.op == "DEQUANTIZE":
            result = ins[0]
        elif op.op == "CONV_2D":
            result = conv(ins[0], ins[1], ins[2] if len(ins) > 2 else None, opt, False)
        elif op.op == "DEPTHWISE_CONV_2D":
            result = conv(ins[0], ins[1], ins[2] if len(ins) > 2 else None, opt, True)
        elif op.op == "ADD":
            result = activation(ins[0] + ins[1], opt["activation"])
        elif op.op == "MUL":
            result = activation(ins[0] * ins[1], opt["activation"])
        elif op.op == "RELU":
            result = np.maximum(ins[0], 0)
        elif op.op == "LOGISTIC":
            result = np.exp(-np.logaddexp(0, -ins[0]))
        elif op.op == "HARD_SWISH":
            result = ins[0] * np.clip(ins[0] + 3, 0, 6) / 6
        elif op.op == "AVERAGE_POOL_2D":
            fh, fw = opt["filter"]
            x = ins[0]
            out_h = out_size(x.shape[1], fh, opt["stride"][0], opt["padding"])
            out_w = out_size(x.shape[2], fw, opt["stride"][1], opt["padding"])
            result = sum(v for _, _, v in windows(x, fh, fw, opt["stride"], out_h, out_w)) / (fh * fw)
        elif op.op == "MEAN":
            axes = tuple(int(a) for a in ins[1].reshape(-1))
            result = ins[0].mean(axis=axes, keepdims=opt["keep_dims"])
        elif op.op == "RESIZE_BILINEAR":
            new_h, new_w = (int(v) for v in ins[1].reshape(-1))
            result = resize_bilinear(ins[0], new_h, new_w, opt["align_corners"], opt["half_pixel_centers"])
        elif op.op == "Convolution2DTransposeBias":
            _, sw, sh = np.frombuffer(op.custom[:12], dtype="<i4")
            result = transpose_conv_bias(ins[0], ins[1], ins[2], (int(sh), int(sw)))
        else:
            raise NotImplementedError(op.op)
        values[op.outputs[0]] = result
    return values[model.outputs[0]][0, :, :, 0]


def main(argv):
    if len(argv) != 3:
        sys.stderr.write("usage: reference.py MODEL.tflite OUT.bin\n")
        return 2
    with open(argv[1], "rb") as source:
        model = tflite_model.read_model(source.read())
    _, height, width, _ = model.tensors[model.inputs[0]].shape
    picture = fixed_input(height, width)
    output = evaluate(model, picture).astype(np.float32)
    with open(argv[2], "wb") as out:
        out.write(struct.pack("<ii", height, width))
        out.write(picture.astype("<f4").tobytes())
        out.write(output.astype("<f4").tobytes())
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
