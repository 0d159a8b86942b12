#!/usr/bin/env python3
"""Makes small BERT encoders in ONNX, with random but fixed weights, for the
embedding tests and benchmark. The graphs use the op patterns of exported BERT
models: Gather embeddings, Shape-driven Reshape of the attention heads, the
attention mask turned into an additive bias, Erf GELU and LayerNormalization.

    make_bert_models.py tiny OUT    a ~100 KB model, its variants and golden vectors
    make_bert_models.py bench OUT   a model the size of a small Chinese BERT (not for tests)

Needs Debian's python3-onnx and python3-numpy. Deterministic: the same files on
every run.
"""
import json
import math
import os
import sys

import numpy as np
import onnx
from onnx import TensorProto, helper, numpy_helper

OPSET = 17  # LayerNormalization
SPECIALS = ["[PAD]", "[UNK]", "[CLS]", "[SEP]", "[MASK]"]
# Words of the golden texts, as the tokenizer must find them.
TINY_WORDS = ["hello", "world", "un", "##aff", "##able", "cafe", "the", "中", "文", ",", "!", ".", "a", "##s"]


class Config:
    def __init__(self, vocab, hidden, layers, heads, intermediate, positions=512, seed=1):
        self.vocab, self.hidden, self.layers, self.heads = vocab, hidden, layers, heads
        self.intermediate, self.positions, self.seed = intermediate, positions, seed


def make_weights(config):
    rng = np.random.RandomState(config.seed)
    h, f = config.hidden, config.intermediate

    def normal(*shape, scale=0.2):
        return (rng.standard_normal(shape) * scale).astype(np.float32)

    def layer_norm():
        return (1.0 + normal(h, scale=0.1)).astype(np.float32), normal(h, scale=0.1)

    w = {
        "word": normal(len(config.vocab), h, scale=1.0),
        "position": normal(config.positions, h, scale=0.5),
        "token_type": normal(2, h, scale=0.5),
        "emb_ln": layer_norm(),
        "pooler": (normal(h, h), normal(h)),
        "layers": [],
    }
    for _ in range(config.layers):
        w["layers"].append({
            "q": (normal(h, h), normal(h)), "k": (normal(h, h), normal(h)), "v": (normal(h, h), normal(h)),
            "o": (normal(h, h), normal(h)), "ln1": layer_norm(),
            "ff1": (normal(h, f), normal(f)), "ff2": (normal(f, h), normal(h)), "ln2": layer_norm(),
        })
    return w


class Graph:
    def __init__(self):
        self.nodes, self.initializers, self.count = [], [], 0

    def name(self, hint):
        self.count += 1
        return f"{hint}_{self.count}"

    def const(self, value, hint="c"):
        n = self.name(hint)
        self.initializers.append(numpy_helper.from_array(np.asarray(value), n))
        return n

    def op(self, op_type, inputs, hint=None, output=None, **attrs):
        out = output or self.name(hint or op_type.lower())
        self.nodes.append(helper.make_node(op_type, inputs, [out], **attrs))
        return out


def build_encoder(g, config, w):
    h, heads = config.hidden, config.heads
    head_dim = h // heads

    word = g.op("Gather", [g.const(w["word"], "word_embeddings"), "input_ids"])
    seq_len = g.op("Gather", [g.op("Shape", ["input_ids"]), g.const(np.int64(1))], axis=0)
    positions = g.op("Range", [g.const(np.int64(0)), seq_len, g.const(np.int64(1))])
    position_ids = g.op("Unsqueeze", [positions, g.const(np.array([0], np.int64))])
    position = g.op("Gather", [g.const(w["position"], "position_embeddings"), position_ids])
    token_type = g.op("Gather", [g.const(w["token_type"], "token_type_embeddings"), "token_type_ids"])
    x = g.op("Add", [g.op("Add", [word, position]), token_type])
    x = layer_norm(g, x, w["emb_ln"])

    # The mask as an additive bias over the keys: 0 where attended, -10000 elsewhere.
    mask = g.op("Unsqueeze", ["attention_mask", g.const(np.array([1, 2], np.int64))])
    mask = g.op("Cast", [mask], to=TensorProto.FLOAT)
    bias = g.op("Mul", [g.op("Sub", [g.const(np.float32(1.0)), mask]), g.const(np.float32(-10000.0))])

    for layer in w["layers"]:
        shape = g.op("Shape", [x])
        batch = g.op("Unsqueeze", [g.op("Gather", [shape, g.const(np.int64(0))], axis=0), g.const(np.array([0], np.int64))])
        seq = g.op("Unsqueeze", [g.op("Gather", [shape, g.const(np.int64(1))], axis=0), g.const(np.array([0], np.int64))])
        split_shape = g.op("Concat", [batch, seq, g.const(np.array([heads, head_dim], np.int64))], axis=0)
        merged_shape = g.op("Concat", [batch, seq, g.const(np.array([h], np.int64))], axis=0)

        def heads_of(name, perm):
            projected = dense(g, x, layer[name])
            return g.op("Transpose", [g.op("Reshape", [projected, split_shape])], perm=perm)

        q = heads_of("q", [0, 2, 1, 3])
        k = heads_of("k", [0, 2, 3, 1])
        v = heads_of("v", [0, 2, 1, 3])
        scores = g.op("Div", [g.op("MatMul", [q, k]), g.const(np.float32(math.sqrt(head_dim)))])
        probs = g.op("Softmax", [g.op("Add", [scores, bias])], axis=-1)
        context = g.op("Transpose", [g.op("MatMul", [probs, v])], perm=[0, 2, 1, 3])
        context = g.op("Reshape", [context, merged_shape])
        x = layer_norm(g, g.op("Add", [dense(g, context, layer["o"]), x]), layer["ln1"])

        inner = dense(g, x, layer["ff1"])
        erf = g.op("Erf", [g.op("Div", [inner, g.const(np.float32(1.4142135381698608))])])
        gelu = g.op("Mul", [g.op("Mul", [inner, g.op("Add", [erf, g.const(np.float32(1.0))])]),
                            g.const(np.float32(0.5))])
        x = layer_norm(g, g.op("Add", [dense(g, gelu, layer["ff2"]), x]), layer["ln2"])
    return x


def dense(g, x, weights):
    return g.op("Add", [g.op("MatMul", [x, g.const(weights[0], "weight")]), g.const(weights[1], "bias")])


def layer_norm(g, x, weights):
    return g.op("LayerNormalization", [x, g.const(weights[0], "gamma"), g.const(weights[1], "beta")],
                axis=-1, epsilon=1e-12)


def save_model(path, config, w, head):
    """head(graph, encoder_output) -> list of (name, element type, shape) outputs."""
    g = Graph()
    x = build_encoder(g, config, w)
    outputs = [helper.make_tensor_value_info(name, elem, shape) for name, elem, shape in head(g, x)]
    inputs = [helper.make_tensor_value_info(n, TensorProto.INT64, ["batch", "sequence"])
              for n in ("input_ids", "attention_mask", "token_type_ids")]
    graph = helper.make_graph(g.nodes, "bert", inputs, outputs, g.initializers)
    model = helper.make_model(graph, opset_imports=[helper.make_opsetid("", OPSET)], producer_name="pelmora-tests")
    model.ir_version = 8
    onnx.checker.check_model(model)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    onnx.save(model, path)


def standard_head(name):
    def head(g, x):
        g.op("Identity", [x], output=name)
        return [(name, TensorProto.FLOAT, ["batch", "sequence", None])]
    return head


def bert_head(w):
    def head(g, x):
        g.op("Identity", [x], output="last_hidden_state")
        first = g.op("Gather", [x, g.const(np.int64(0))], axis=1)
        g.op("Tanh", [dense(g, first, w["pooler"])], output="pooler_output")
        return [("last_hidden_state", TensorProto.FLOAT, ["batch", "sequence", None]),
                ("pooler_output", TensorProto.FLOAT, ["batch", None])]
    return head


def projected_head(weights):
    def head(g, x):
        g.op("MatMul", [x, g.const(weights, "projection")], output="last_hidden_state")
        return [("last_hidden_state", TensorProto.FLOAT, ["batch", "sequence", weights.shape[1]])]
    return head


def int64_head(g, x):
    g.op("Cast", [x], output="last_hidden_state", to=TensorProto.INT64)
    return [("last_hidden_state", TensorProto.INT64, ["batch", "sequence", None])]


# The same network in numpy, for the golden vectors.
def reference(config, w, ids):
    ids = np.asarray(ids, np.int64)[None, :]
    n, h, heads = ids.shape[1], config.hidden, config.heads
    hd = h // heads
    erf = np.vectorize(math.erf)

    def ln(x, p):
        mean = x.mean(-1, keepdims=True)
        var = ((x - mean) ** 2).mean(-1, keepdims=True)
        return (x - mean) / np.sqrt(var + 1e-12) * p[0] + p[1]

    x = w["word"][ids].astype(np.float64) + w["position"][np.arange(n)][None] + w["token_type"][np.zeros_like(ids)]
    x = ln(x, w["emb_ln"])
    for layer in w["layers"]:
        def proj(name, t):
            return t @ layer[name][0] + layer[name][1]
        q = proj("q", x).reshape(1, n, heads, hd).transpose(0, 2, 1, 3)
        k = proj("k", x).reshape(1, n, heads, hd).transpose(0, 2, 3, 1)
        v = proj("v", x).reshape(1, n, heads, hd).transpose(0, 2, 1, 3)
        scores = q @ k / math.sqrt(hd)
        scores = np.exp(scores - scores.max(-1, keepdims=True))
        probs = scores / scores.sum(-1, keepdims=True)
        context = (probs @ v).transpose(0, 2, 1, 3).reshape(1, n, h)
        x = ln(proj("o", context) + x, layer["ln1"])
        inner = proj("ff1", x)
        x = ln(proj("ff2", inner * 0.5 * (1.0 + erf(inner / math.sqrt(2.0)))) + x, layer["ln2"])
    pooled = x[0].mean(0)
    return pooled / np.linalg.norm(pooled)


def write_vocab(path, tokens):
    with open(path, "w", encoding="utf-8", newline="\n") as f:
        f.write("".join(t + "\n" for t in tokens))


def make_tiny(out):
    vocab = SPECIALS + TINY_WORDS
    config = Config(vocab, hidden=24, layers=2, heads=4, intermediate=48)
    w = make_weights(config)
    folders = {
        "bert": bert_head(w),
        "only-output": standard_head("output"),
        "no-known-output": standard_head("hidden_states"),
        "wide-384": projected_head((np.random.RandomState(2).standard_normal((24, 384)) * 0.2).astype(np.float32)),
        "int64-output": int64_head,
    }
    for folder, head in folders.items():
        save_model(os.path.join(out, folder, "model.onnx"), config, w, head)
        write_vocab(os.path.join(out, folder, "vocab.txt"), vocab)

    index = {t: i for i, t in enumerate(vocab)}
    # Each text with its pieces, derived by hand from the published algorithm.
    cases = [
        ("hello world", ["hello", "world"]),
        ("", []),
        (" \t\n", []),
        ("Hello, WORLD!", ["hello", ",", "world", "!"]),
        ("unaffable cafés xyz", ["un", "##aff", "##able", "cafe", "##s", "[UNK]"]),
        ("The Café.", ["the", "cafe", "."]),
        ("中文a", ["中", "文", "a"]),
        ("hello " * 600, ["hello"] * 510),
    ]
    golden = []
    for text, pieces in cases:
        ids = [index["[CLS]"]] + [index[p] for p in pieces] + [index["[SEP]"]]
        golden.append({"text": text, "ids": ids, "vector": [float(x) for x in reference(config, w, ids)]})
    with open(os.path.join(out, "golden.json"), "w", encoding="utf-8") as f:
        json.dump(golden, f, ensure_ascii=False, indent=1)


def make_bench(out):
    # A vocabulary of 21,128 tokens: the special ones, then "w0", "w1", ...
    vocab = SPECIALS + [f"w{i}" for i in range(21128 - len(SPECIALS))]
    config = Config(vocab, hidden=512, layers=4, heads=8, intermediate=2048, seed=7)
    w = make_weights(config)
    save_model(os.path.join(out, "model.onnx"), config, w, bert_head(w))
    write_vocab(os.path.join(out, "vocab.txt"), vocab)


def main():
    if len(sys.argv) != 3 or sys.argv[1] not in ("tiny", "bench"):
        sys.exit(__doc__)
    (make_tiny if sys.argv[1] == "tiny" else make_bench)(sys.argv[2])


if __name__ == "__main__":
    main()
