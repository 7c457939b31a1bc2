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
  "delete-by-name    context-churn")
