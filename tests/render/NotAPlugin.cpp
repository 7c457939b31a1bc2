// A loadable library that exports no plugMain: what the render tool must
// refuse with a clear message instead of calling into it.
extern "C" __attribute__((visibility("default"))) int notAPlugin()
{
    return 42;
}
