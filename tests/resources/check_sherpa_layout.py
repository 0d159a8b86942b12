#!/usr/bin/env python3
"""Checks the speech service's ctypes layouts (sherpa_onnx_api.py) against the
sherpa-onnx library itself: every field of a recogniser configuration gets a
value of its own, the library prints the configuration it read (debug mode)
before it refuses the made-up files, and each value must come back under the
field's own name. A field out of place, left out or of the wrong size shows as
a value read under another name, a value not read, or a crash.

    check_sherpa_layout.py SCRIPTS_DIR    exit 0 when the layouts match
"""
import ctypes
import os
import re
import subprocess
import sys

# Fields the library prints under another name, and the one it does not print.
PRINTED_NAMES = {"feat_config.sample_rate": "feat_config.sampling_rate",
                 "model_config.transducer.encoder": "model_config.transducer.encoder_filename",
                 "model_config.transducer.decoder": "model_config.transducer.decoder_filename",
                 "model_config.transducer.joiner": "model_config.transducer.joiner_filename"}
NOT_PRINTED = {"hr.dict_dir"}
TOKEN = re.compile(r'\s*(?:(?P<name>\w+)=(?:(?P<open>\w+)\(|"(?P<text>[^"]*)"|(?P<word>[^,()\s]+))|(?P<close>\))|,)')


def printed_fields(text):
    """The library's print of a configuration, "Name(a=1, b=Inner(c="x"))", as
    {"a": "1", "b.c": "x"}."""
    start = text.find("OfflineRecognizerConfig(")
    if start < 0:
        return {}
    fields, path, at = {}, [], start + len("OfflineRecognizerConfig(")
    while at < len(text):
        token = TOKEN.match(text, at)
        if not token:
            break
        at = token.end()
        if token.group("close"):
            if not path:
                break
            path.pop()
        elif token.group("open"):
            path.append(token.group("name"))
        elif token.group("name"):
            value = token.group("text") if token.group("text") is not None else token.group("word")
            fields[".".join(path + [token.group("name")])] = value
    return fields


def leaves(structure, prefix=""):
    for name, kind in structure._fields_:
        if isinstance(kind, type) and issubclass(kind, ctypes.Structure):
            yield from leaves(kind, prefix + name + ".")
        else:
            yield prefix + name, kind


def values(api):
    """Every leaf of the configuration with a value of its own."""
    chosen = {}
    for index, (path, kind) in enumerate(leaves(api.OfflineRecognizerConfig)):
        if kind is ctypes.c_char_p:
            chosen[path] = "F%03d" % index
        elif kind is ctypes.c_int32:
            chosen[path] = 7000 + index
        else:
            chosen[path] = index + 0.25
    chosen["model_config.debug"] = 1
    return chosen


def fill(config, chosen):
    for path, value in chosen.items():
        *outer, name = path.split(".")
        target = config
        for part in outer:
            target = getattr(target, part)
        setattr(target, name, value.encode() if isinstance(value, str) else value)


def child(scripts):
    sys.path.insert(0, scripts)
    import sherpa_onnx_api as api
    from recogniser_worker import library_path, load_library
    library = load_library(library_path())
    config = api.OfflineRecognizerConfig()
    fill(config, values(api))
    handle = library.SherpaOnnxCreateOfflineRecognizer(ctypes.byref(config))
    print("created" if handle else "refused", flush=True)


def check(scripts):
    sys.path.insert(0, scripts)
    import sherpa_onnx_api as api
    chosen = values(api)
    run = subprocess.run([sys.executable, os.path.abspath(__file__), "--child", scripts], capture_output=True,
                         text=True, errors="replace", timeout=120)
    printed = printed_fields(run.stderr)
    problems = []
    if run.returncode != 0:
        problems.append("the library crashed or failed (exit %d): %s" % (run.returncode, run.stderr[-2000:]))
    for path, value in chosen.items():
        if path in NOT_PRINTED:
            continue
        name = PRINTED_NAMES.get(path, path)
        got = printed.get(name)
        # Switches print as True or False.
        wanted = "True" if got in ("True", "False") else str(value)
        if got != wanted:
            problems.append("%s: set to %s, the library read %s" % (path, value, got))
    if "created" in run.stdout:
        problems.append("the library accepted a configuration of made-up files")
    for problem in problems:
        print(problem)
    if not problems:
        print("%d fields checked" % len(chosen))
    return 1 if problems else 0


if __name__ == "__main__":
    if len(sys.argv) == 3 and sys.argv[1] == "--child":
        child(sys.argv[2])
        sys.exit(0)
    if len(sys.argv) != 2:
        print(__doc__, file=sys.stderr)
        sys.exit(2)
    sys.exit(check(sys.argv[1]))
