"""The C interface of sherpa-onnx's offline recogniser, as ctypes sees it.

The structures follow the library's public header c-api.h of release 1.13.8
field by field: the library reads them by offset, so a field left out or out
of order would have it read another field's bytes. A test sets every field and
reads them back from the library's own print of the configuration.
"""

from ctypes import POINTER, Structure, c_char_p, c_float, c_int32, c_void_p

LIBRARY_NAME = "libsherpa-onnx-c-api.so"
LIBRARY_VERSION = "1.13.8"


def _fields(*names):
    """Text fields (paths, names), all `const char *`."""
    return [(name, c_char_p) for name in names]


class FeatureConfig(Structure):
    _fields_ = [("sample_rate", c_int32), ("feature_dim", c_int32)]


class HomophoneReplacerConfig(Structure):
    _fields_ = _fields("dict_dir", "lexicon", "rule_fsts")


class OfflineTransducerModelConfig(Structure):
    _fields_ = _fields("encoder", "decoder", "joiner")


class OfflineParaformerModelConfig(Structure):
    _fields_ = _fields("model")


class OfflineNemoEncDecCtcModelConfig(Structure):
    _fields_ = _fields("model")


class OfflineWhisperModelConfig(Structure):
    _fields_ = _fields("encoder", "decoder", "language", "task") + [
        ("tail_paddings", c_int32), ("enable_token_timestamps", c_int32), ("enable_segment_timestamps", c_int32)]


class OfflineCanaryModelConfig(Structure):
    _fields_ = _fields("encoder", "decoder", "src_lang", "tgt_lang") + [("use_pnc", c_int32)]


class OfflineCohereTranscribeModelConfig(Structure):
    _fields_ = _fields("encoder", "decoder", "language") + [("use_punct", c_int32), ("use_itn", c_int32)]


class OfflineFireRedAsrModelConfig(Structure):
    _fields_ = _fields("encoder", "decoder")


class OfflineFireRedAsrCtcModelConfig(Structure):
    _fields_ = _fields("model")


class OfflineMoonshineModelConfig(Structure):
    _fields_ = _fields("preprocessor", "encoder", "uncached_decoder", "cached_decoder", "merged_decoder")


class OfflineTdnnModelConfig(Structure):
    _fields_ = _fields("model")


class OfflineLMConfig(Structure):
    _fields_ = [("model", c_char_p), ("scale", c_float)]


class OfflineSenseVoiceModelConfig(Structure):
    _fields_ = _fields("model", "language") + [("use_itn", c_int32)]


class OfflineDolphinModelConfig(Structure):
    _fields_ = _fields("model")


class OfflineZipformerCtcModelConfig(Structure):
    _fields_ = _fields("model")


class OfflineWenetCtcModelConfig(Structure):
    _fields_ = _fields("model")


class OfflineOmnilingualAsrCtcModelConfig(Structure):
    _fields_ = _fields("model")


class OfflineFunASRNanoModelConfig(Structure):
    _fields_ = _fields("encoder_adaptor", "llm", "embedding", "tokenizer", "system_prompt", "user_prompt") + [
        ("max_new_tokens", c_int32), ("temperature", c_float), ("top_p", c_float), ("seed", c_int32),
        ("language", c_char_p), ("itn", c_int32), ("hotwords", c_char_p)]


class OfflineQwen3ASRModelConfig(Structure):
    _fields_ = _fields("conv_frontend", "encoder", "decoder", "tokenizer") + [
        ("max_total_len", c_int32), ("max_new_tokens", c_int32), ("temperature", c_float), ("top_p", c_float),
        ("seed", c_int32), ("hotwords", c_char_p)]


class OfflineMedAsrCtcModelConfig(Structure):
    _fields_ = _fields("model")


class OfflineModelConfig(Structure):
    _fields_ = [
        ("transducer", OfflineTransducerModelConfig),
        ("paraformer", OfflineParaformerModelConfig),
        ("nemo_ctc", OfflineNemoEncDecCtcModelConfig),
        ("whisper", OfflineWhisperModelConfig),
        ("tdnn", OfflineTdnnModelConfig),
        ("tokens", c_char_p),
        ("num_threads", c_int32),
        ("debug", c_int32),
        ("provider", c_char_p),
        ("model_type", c_char_p),
        ("modeling_unit", c_char_p),
        ("bpe_vocab", c_char_p),
        ("telespeech_ctc", c_char_p),
        ("sense_voice", OfflineSenseVoiceModelConfig),
        ("moonshine", OfflineMoonshineModelConfig),
        ("fire_red_asr", OfflineFireRedAsrModelConfig),
        ("dolphin", OfflineDolphinModelConfig),
        ("zipformer_ctc", OfflineZipformerCtcModelConfig),
        ("canary", OfflineCanaryModelConfig),
        ("wenet_ctc", OfflineWenetCtcModelConfig),
        ("omnilingual", OfflineOmnilingualAsrCtcModelConfig),
        ("medasr", OfflineMedAsrCtcModelConfig),
        ("funasr_nano", OfflineFunASRNanoModelConfig),
        ("fire_red_asr_ctc", OfflineFireRedAsrCtcModelConfig),
        ("qwen3_asr", OfflineQwen3ASRModelConfig),
        ("cohere_transcribe", OfflineCohereTranscribeModelConfig),
    ]


class OfflineRecognizerConfig(Structure):
    _fields_ = [
        ("feat_config", FeatureConfig),
        ("model_config", OfflineModelConfig),
        ("lm_config", OfflineLMConfig),
        ("decoding_method", c_char_p),
        ("max_active_paths", c_int32),
        ("hotwords_file", c_char_p),
        ("hotwords_score", c_float),
        ("rule_fsts", c_char_p),
        ("rule_fars", c_char_p),
        ("blank_penalty", c_float),
        ("hr", HomophoneReplacerConfig),
    ]


class OfflineRecognizerResult(Structure):
    # Only the leading field is read; the library owns the whole record.
    _fields_ = [("text", c_char_p)]


# The functions the recogniser calls: name -> (result, arguments). Handles are
# opaque pointers.
FUNCTIONS = {
    "SherpaOnnxGetVersionStr": (c_char_p, []),
    "SherpaOnnxCreateOfflineRecognizer": (c_void_p, [POINTER(OfflineRecognizerConfig)]),
    "SherpaOnnxDestroyOfflineRecognizer": (None, [c_void_p]),
    "SherpaOnnxCreateOfflineStream": (c_void_p, [c_void_p]),
    "SherpaOnnxDestroyOfflineStream": (None, [c_void_p]),
    "SherpaOnnxOfflineStreamSetOption": (None, [c_void_p, c_char_p, c_char_p]),
    "SherpaOnnxAcceptWaveformOffline": (None, [c_void_p, c_int32, POINTER(c_float), c_int32]),
    "SherpaOnnxDecodeOfflineStream": (None, [c_void_p, c_void_p]),
    "SherpaOnnxGetOfflineStreamResult": (POINTER(OfflineRecognizerResult), [c_void_p]),
    "SherpaOnnxDestroyOfflineRecognizerResult": (None, [POINTER(OfflineRecognizerResult)]),
    "SherpaOnnxGetOfflineStreamResultAsJson": (c_void_p, [c_void_p]),
    "SherpaOnnxDestroyOfflineStreamResultJson": (None, [c_void_p]),
}


def bind(library):
    """Declares the functions the recogniser uses on a loaded library; returns it.
    AttributeError when one is missing."""
    for name, (result, arguments) in FUNCTIONS.items():
        function = getattr(library, name)
        function.restype = result
        function.argtypes = arguments
    return library
