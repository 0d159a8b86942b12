#!/usr/bin/env python3
"""Makes a tiny speech model in the shape that sherpa-onnx's SenseVoice loader
reads, for the speech service's tests and benchmark.

The model hears tones. Each of its slots is a pure tone at the centre of one
mel band; a frame in which a slot's band is the loudest (and loud enough) emits
that slot's token, a quiet frame emits the blank. Which token a slot spells
depends on the `language` input and on whether `text_norm` asks for inverse text
normalisation, so a test can see both reach the model. Like the real model, its
output starts with four tag frames (language, emotion, event, normalisation)
that the recogniser strips; one slot spells an event tag in mid text, which the
service must drop.

    make_sense_voice_model.py tiny OUT           model.onnx, tokens.txt and alphabet.json
    make_sense_voice_model.py bench OUT [WIDTH]  the same alphabet with a heavy encoder (benchmarks):
                                                 eight layers of WIDTH (1024 unless given)

alphabet.json tells the tests which tone spells which token. Needs Debian's
python3-onnx and python3-numpy; deterministic.
"""
import json
import math
import os
import sys

import numpy as np
import onnx
from onnx import TensorProto, helper, numpy_helper

OPSET = 17
SAMPLE_RATE = 16000
MEL_BINS = 80
LOW_HZ = 20.0
HIGH_HZ = SAMPLE_RATE / 2
LFR_WINDOW = 7
LFR_SHIFT = 6
# The recogniser's language ids, as the real model's metadata numbers them.
LANGUAGE_IDS = {"auto": 0, "zh": 3, "en": 4, "yue": 7, "ja": 11, "ko": 12}
WITH_ITN, WITHOUT_ITN = 14, 15
# A frame whose loudest slot band is below this log energy is silence.
SILENCE_LOG_ENERGY = 1.0
# Tones sit in every second band from 24 on (about 850 Hz to 5 kHz), far enough
# apart that a tone's own band is always the loudest of the slot bands.
FIRST_BAND, BAND_STEP = 24, 2

TAGS = ["<|zh|>", "<|en|>", "<|yue|>", "<|ja|>", "<|ko|>", "<|nospeech|>", "<|NEUTRAL|>", "<|HAPPY|>",
        "<|Speech|>", "<|BGM|>", "<|withitn|>", "<|woitn|>"]
LANGUAGE_TAG = {"auto": "<|zh|>", "zh": "<|zh|>", "en": "<|en|>", "yue": "<|yue|>", "ja": "<|ja|>", "ko": "<|ko|>"}

# One row per slot: the token it spells in Chinese (also "auto"), English,
# Cantonese, Japanese and Korean. A pair (with, without) differs by inverse text
# normalisation; None spells nothing.
SLOTS = [
    ("你", "▁hello", "你", "こ", "안"),
    ("好", "▁world", "好", "ん", "녕"),
    ("世", "▁good", "世", "に", "하"),
    ("界", "▁morning", "界", "ち", "세"),
    ("今", "▁speech", "今", "は", "요"),
    ("天", "▁test", "天", "世", "반"),
    ("气", "▁again", "氣", "界", "계"),
    ("很", "▁is", "幾", "で", "입"),
    ("语", "▁the", "語", "す", "니"),
    ("音", "▁fine", "音", "音", "다"),
    ("识", "▁today", "識", "声", "음"),
    ("别", "▁weather", "別", "認", "성"),
    (("1", "一"), ("▁1", "▁one"), ("1", "一"), ("1", "一"), ("1", "일")),
    (("2", "二"), ("▁2", "▁two"), ("2", "二"), ("2", "二"), ("2", "이")),
    (("3", "三"), ("▁3", "▁three"), ("3", "三"), ("3", "三"), ("3", "삼")),
    (("。", None), (".", None), ("。", None), ("。", None), (".", None)),
    ("<|BGM|>", "<|BGM|>", "<|BGM|>", "<|BGM|>", "<|BGM|>"),
]
COLUMNS = ["zh", "en", "yue", "ja", "ko"]


def mel(hz):
    return 1127.0 * math.log(1.0 + hz / 700.0)


def band_centre_hz(band):
    low, high = mel(LOW_HZ), mel(HIGH_HZ)
    centre = low + (band + 1) * (high - low) / (MEL_BINS + 1)
    return 700.0 * (math.exp(centre / 1127.0) - 1.0)


def spelled(entry, itn):
    return entry[0 if itn else 1] if isinstance(entry, tuple) else entry


def vocabulary():
    tokens = ["<blank>"] + TAGS
    for row in SLOTS:
        for entry in row:
            for itn in (True, False):
                token = spelled(entry, itn)
                if token is not None and token not in tokens:
                    tokens.append(token)
    return tokens


def slot_maps(tokens):
    """maps[language id * 2 + itn][slot][token]: 1 where the slot spells the token."""
    maps = np.zeros((max(LANGUAGE_IDS.values()) * 2 + 2, len(SLOTS), len(tokens)), dtype=np.float32)
    for language, language_id in LANGUAGE_IDS.items():
        column = COLUMNS.index("zh" if language == "auto" else language)
        for itn in (0, 1):
            for slot, row in enumerate(SLOTS):
                token = spelled(row[column], itn == 1)
                if token is not None:
                    maps[language_id * 2 + itn, slot, tokens.index(token)] = 1.0
    return maps


def one_hot_rows(tokens, names, size):
    rows = np.full((size, len(tokens)), -100.0, dtype=np.float32)
    for index, name in names.items():
        rows[index, tokens.index(name)] = 100.0
    return rows


def tensor(name, array):
    return numpy_helper.from_array(np.asarray(array), name)


def build_graph(tokens, heavy_width):
    n_slots, n_tokens = len(SLOTS), len(tokens)
    feat = MEL_BINS * LFR_WINDOW
    bands = [FIRST_BAND + BAND_STEP * i for i in range(n_slots)]
    language_rows = one_hot_rows(tokens, {i: LANGUAGE_TAG[l] for l, i in LANGUAGE_IDS.items()},
                                 max(LANGUAGE_IDS.values()) + 1)
    itn_rows = one_hot_rows(tokens, {0: "<|woitn|>", 1: "<|withitn|>"}, 2)
    blank_bias = np.zeros(n_tokens, dtype=np.float32)
    blank_bias[0] = 1e4 + SILENCE_LOG_ENERGY
    init = [
        tensor("centre_start", np.array([MEL_BINS * (LFR_WINDOW // 2)], dtype=np.int64)),
        tensor("centre_end", np.array([MEL_BINS * (LFR_WINDOW // 2 + 1)], dtype=np.int64)),
        tensor("last_axis", np.array([2], dtype=np.int64)),
        tensor("bands", np.array(bands, dtype=np.int64)),
        tensor("slot_maps", slot_maps(tokens)),
        tensor("two", np.array(2, dtype=np.int32)),
        tensor("with_itn", np.array(WITH_ITN, dtype=np.int32)),
        tensor("one", np.array(1.0, dtype=np.float32)),
        tensor("big", np.array(1e4, dtype=np.float32)),
        tensor("blank_bias", blank_bias),
        tensor("language_rows", language_rows),
        tensor("itn_rows", itn_rows),
        tensor("emotion_row", one_hot_rows(tokens, {0: "<|NEUTRAL|>"}, 1)),
        tensor("event_row", one_hot_rows(tokens, {0: "<|Speech|>"}, 1)),
        tensor("axis1", np.array([1], dtype=np.int64)),
        tensor("zero", np.array(0.0, dtype=np.float32)),
    ]
    nodes = [
        # The centre frame of each stacked frame, and its slot bands.
        helper.make_node("Slice", ["x", "centre_start", "centre_end", "last_axis"], ["centre"]),
        helper.make_node("Gather", ["centre", "bands"], ["energies"], axis=2),
        # The slot map of the request's language and normalisation.
        helper.make_node("Equal", ["text_norm", "with_itn"], ["itn_bool"]),
        helper.make_node("Cast", ["itn_bool"], ["itn"], to=TensorProto.INT32),
        helper.make_node("Mul", ["language", "two"], ["language2"]),
        helper.make_node("Add", ["language2", "itn"], ["map_index"]),
        helper.make_node("Gather", ["slot_maps", "map_index"], ["map"], axis=0),
        helper.make_node("MatMul", ["energies", "map"], ["spelled"]),
        # Tokens no slot spells get a very low score, the blank the silence level.
        helper.make_node("ReduceSum", ["map", "axis1"], ["mapped_count"], keepdims=1),
        helper.make_node("Min", ["mapped_count", "one"], ["mapped"]),
        helper.make_node("Sub", ["mapped", "one"], ["unmapped_neg"]),
        helper.make_node("Mul", ["unmapped_neg", "big"], ["penalty"]),
        helper.make_node("Add", ["spelled", "penalty"], ["penalised"]),
        helper.make_node("Add", ["penalised", "blank_bias"], ["body"]),
        # The four tag frames in front.
        helper.make_node("Gather", ["language_rows", "language"], ["language_tag"], axis=0),
        helper.make_node("Unsqueeze", ["language_tag", "axis1"], ["tag0"]),
        helper.make_node("Mul", ["tag0", "zero"], ["zeros"]),
        helper.make_node("Add", ["zeros", "emotion_row"], ["tag1"]),
        helper.make_node("Add", ["zeros", "event_row"], ["tag2"]),
        helper.make_node("Gather", ["itn_rows", "itn"], ["itn_tag"], axis=0),
        helper.make_node("Unsqueeze", ["itn_tag", "axis1"], ["tag3"]),
    ]
    logits_inputs = ["tag0", "tag1", "tag2", "tag3", "body"]
    if heavy_width:
        # An encoder's worth of arithmetic whose result is scaled to nothing, so
        # the benchmark's model costs time like a real one and spells the same.
        rng = np.random.RandomState(7)
        init += [tensor("w_in", (rng.standard_normal((feat, heavy_width)) * 0.01).astype(np.float32)),
                 tensor("nothing", np.array(0.0, dtype=np.float32))]
        nodes.append(helper.make_node("MatMul", ["x", "w_in"], ["h0"]))
        previous = "h0"
        for i in range(8):
            init.append(tensor("w%d" % i, (rng.standard_normal((heavy_width, heavy_width)) * 0.01).astype(np.float32)))
            nodes.append(helper.make_node("MatMul", [previous, "w%d" % i], ["m%d" % i]))
            nodes.append(helper.make_node("Relu", ["m%d" % i], ["h%d" % (i + 1)]))
            previous = "h%d" % (i + 1)
        nodes += [helper.make_node("ReduceSum", [previous, "last_axis"], ["heavy_sum"], keepdims=1),
                  helper.make_node("Mul", ["heavy_sum", "nothing"], ["heavy_zero"]),
                  helper.make_node("Add", ["body", "heavy_zero"], ["heavy_body"])]
        logits_inputs[-1] = "heavy_body"
    nodes.append(helper.make_node("Concat", logits_inputs, ["logits"], axis=1))

    inputs = [
        helper.make_tensor_value_info("x", TensorProto.FLOAT, ["N", "T", feat]),
        helper.make_tensor_value_info("x_length", TensorProto.INT32, ["N"]),
        helper.make_tensor_value_info("language", TensorProto.INT32, ["N"]),
        helper.make_tensor_value_info("text_norm", TensorProto.INT32, ["N"]),
    ]
    outputs = [helper.make_tensor_value_info("logits", TensorProto.FLOAT, ["N", "T4", n_tokens])]
    graph = helper.make_graph(nodes, "sense_voice_tones", inputs, outputs, init)
    model = helper.make_model(graph, opset_imports=[helper.make_opsetid("", OPSET)], producer_name="pelmora-tests")
    model.ir_version = 8
    metadata = {
        "vocab_size": len(tokens), "blank_id": 0, "lfr_window_size": LFR_WINDOW, "lfr_window_shift": LFR_SHIFT,
        "normalize_samples": 1, "with_itn": WITH_ITN, "without_itn": WITHOUT_ITN,
        "neg_mean": ",".join(["0"] * feat), "inv_stddev": ",".join(["1"] * feat),
        "comment": "tone alphabet for tests",
    }
    for language, language_id in LANGUAGE_IDS.items():
        metadata["lang_" + language] = language_id
    for key, value in metadata.items():
        model.metadata_props.append(onnx.StringStringEntryProto(key=key, value=str(value)))
    onnx.checker.check_model(model)
    return model


def alphabet(tokens):
    slots = []
    for i, row in enumerate(SLOTS):
        spells = {}
        for language in LANGUAGE_IDS:
            entry = row[COLUMNS.index("zh" if language == "auto" else language)]
            spells[language] = {"itn": spelled(entry, True), "plain": spelled(entry, False)}
        slots.append({"hz": round(band_centre_hz(FIRST_BAND + BAND_STEP * i), 3), "spells": spells})
    return {"sample_rate": SAMPLE_RATE, "tone_ms": 180, "gap_ms": 120, "amplitude": 0.5, "slots": slots}


def write(out, heavy_width):
    os.makedirs(out, exist_ok=True)
    tokens = vocabulary()
    model = build_graph(tokens, heavy_width)
    temporary = os.path.join(out, "model.onnx.tmp")
    onnx.save(model, temporary)
    os.replace(temporary, os.path.join(out, "model.onnx"))
    with open(os.path.join(out, "tokens.txt"), "w", encoding="utf-8") as f:
        for i, token in enumerate(tokens):
            f.write("%s %d\n" % (token, i))
    with open(os.path.join(out, "alphabet.json"), "w", encoding="utf-8") as f:
        json.dump(alphabet(tokens), f, ensure_ascii=False, indent=1)


def main():
    arguments = sys.argv[1:]
    if not (len(arguments) == 2 and arguments[0] in ("tiny", "bench")
            or len(arguments) == 3 and arguments[0] == "bench" and arguments[2].isdigit() and int(arguments[2]) > 0):
        print(__doc__, file=sys.stderr)
        return 2
    write(arguments[1], 0 if arguments[0] == "tiny" else int(arguments[2]) if len(arguments) == 3 else 1024)
    return 0


if __name__ == "__main__":
    sys.exit(main())
