# One row per check that can flag a module: the fault that check must catch,
# then any extra validator arguments. Shared by the validator's tests on Linux
# (tests/validate) and the tool runs on Windows (tests/tool_runs).
set(NUV_VALIDATE_FAULTS
  "info-fails        info"
  "no-inputs         capabilities"
  "duplicate-name    parameter-table"
  "bad-uniform-name  uniform-names      --uniform-names"
  "overrun           text-queries"
  "null-viewport     null-records"
  "blend             first-frames"
  "nan               first-frames"
  "small-input       odd-sizes"
  "resize-fails      time-and-resize"
  "leak              lifecycle"
  "shared-program    two-contexts"
  "first-thread      threads            --only threads"
  "amount-range      automation"
  "disconnect-fails  random-sequences"
  "error-after-set   gl-errors"
  "unguarded-upload  pixel-transfer"
  "option-upload     pixel-transfer"
  "unpack-skips      pixel-transfer"
  "option-binding    gl-errors"
  "delete-by-name    context-churn")

# Modules that are no fault of a host's concern and must pass, with the note
# each must get: frames that follow the wall clock are not a function of the
# host's calls, so the checks that compare frames say they did not.
set(NUV_VALIDATE_PASSING_FAULTS
  "wall-clock        frames not compared: they change between identical runs")

# Faults only a counted run catches: the module's GL calls are counted on
# Linux alone, so these rows are tests/validate's.
set(NUV_VALIDATE_COUNTED_FAULTS
  "churn             steady-frames")
