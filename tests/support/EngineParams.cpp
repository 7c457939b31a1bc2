/*
 * Builds the engine's parameter rows once: it constructs an effect with no parameters of its own
 * and copies each ParamEntry it reports into an EngineParamRow.
 */
#include "tests/support/EngineParams.h"

#include "engine/FXBase.h"

namespace probe
{

namespace
{

class EngineOnly : public FXBase
{
public:
    EngineOnly() { SetupEngine("void main() { fragColor = vec4(0.0); }", true, 0, 0); }
};

} // namespace

const std::vector<EngineParamRow>& EngineParamRows()
{
    // A function-local static, so the effect is built and read only on the first call, and the
    // vector lives until the program ends.
    static const std::vector<EngineParamRow> rows = []
    {
        std::vector<EngineParamRow> out;
        const EngineOnly engine;
        for (const ParamEntry& entry : engine.Rows())
        {
            EngineParamRow row;
            row.name = entry.name;
            row.displayName = entry.displayName;
            row.type = entry.type;
            row.defaultValue = entry.defaultValue;
            row.min = entry.range.min;
            row.max = entry.range.max;
            row.group = entry.group;
            // Option names go in element order; rows without elements leave options empty.
            for (const ParamElement& e : entry.elements) row.options.push_back(e.name);
            out.push_back(row);
        }
        return out;
    }();
    return rows;
}

} // namespace probe
