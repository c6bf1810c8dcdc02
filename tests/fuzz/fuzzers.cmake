# One harness per line: tests/fuzz/fuzz_<name>.cpp, seeded from tests/fuzz/corpus/<name>.
set(KESTRUNE_FUZZERS
    host_state
    preset
    lv2_state
    vst3_state
    clap_state
)
