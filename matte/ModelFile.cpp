/*
 * Parses a TensorFlow Lite FlatBuffer into a ModelFile without taking any offset on faith. Bytes
 * bounds every read, Reader builds tables, fields, vectors and strings on it, and Model walks from
 * the root to the operator codes, buffers, and the first subgraph's tensors and operators. Every
 * value is copied out, so the result does not point into the input bytes. Indices that link tables
 * (tensor buffer, operator code, inputs, outputs) are checked against what was read, so callers
 * can index with them. Only the first error's message is kept, and ReadModelFile resets the output
 * whenever reading fails.
 */
#include "matte/ModelFile.h"

#include <cstring>

namespace nuvmatte
{
namespace
{

// A FlatBuffer is a graph of tables reached by 32-bit offsets. Every read
// goes through Bytes, which checks the range first, so a truncated or
// corrupt file gives an error and never a read outside the buffer.
class Bytes
{
public:
    // Keeps only the pointer; the bytes must stay valid for as long as the Reader reads them.
    Bytes(const uint8_t* data, size_t size) : data_(data), size_(size) {}

    // Checking count against size - pos, once pos <= size holds, means pos + count can never wrap.
    // With size 100, pos 96 and count 8 it fails, since 8 > 4.
    bool Has(size_t pos, size_t count) const { return pos <= size_ && count <= size_ - pos; }

    template <typename T> bool Read(size_t pos, T* out) const
    {
        if (!Has(pos, sizeof(T))) return false;
        std::memcpy(out, data_ + pos, sizeof(T)); // little-endian, as the format is
        return true;
    }

    // Follows the unsigned offset stored at pos (offsets count from where
    // they are stored).
    bool Follow(size_t pos, size_t* target) const
    {
        uint32_t rel = 0;
        if (!Read(pos, &rel)) return false;
        *target = pos + rel;
        // The target must lie inside the file; whether enough bytes follow it is checked by the
        // read made there.
        return *target < size_;
    }

    // Unchecked; callers pass only positions that Has or Vector have already validated.
    const uint8_t* At(size_t pos) const { return data_ + pos; }

private:
    const uint8_t* data_;
    size_t size_;
};

// A table's start, the start of its field table (vtable), and that vtable's size in bytes.
struct Table
{
    size_t pos = 0;
    size_t vtable = 0;
    uint16_t vtableSize = 0;
};

class Reader
{
public:
    Reader(const uint8_t* data, size_t size) : bytes_(data, size) {}

    std::string error;

    // Keeps the earliest message, so the deepest cause survives the outer calls that also fail on
    // the way back up.
    bool Fail(const std::string& what)
    {
        if (error.empty()) error = what;
        return false;
    }

    // A table begins with a signed 32-bit offset that is subtracted from its position to find its
    // vtable. The vtable's first uint16 is its own size, which must cover the two 2-byte header
    // fields, be even, and fit in the file. A table at 200 with back = 12 has its vtable at 188.
    bool OpenTable(size_t pos, Table* t, const char* what)
    {
        int32_t back = 0;
        if (!bytes_.Read(pos, &back)) return Fail(std::string(what) + ": table outside the file");
        const int64_t vt = static_cast<int64_t>(pos) - back;
        uint16_t vsize = 0;
        if (vt < 0 || !bytes_.Read(static_cast<size_t>(vt), &vsize) || vsize < 4 || (vsize & 1) ||
            !bytes_.Has(static_cast<size_t>(vt), vsize))
            return Fail(std::string(what) + ": bad field table");
        t->pos = pos;
        t->vtable = static_cast<size_t>(vt);
        t->vtableSize = vsize;
        return true;
    }

    // Position of field `index` inside table t, or 0 when the file leaves it out.
    size_t Field(const Table& t, size_t index)
    {
        // Field slots follow the two header uint16s, so field 3 sits at byte 10. A vtable that
        // ends before the slot does not hold the field.
        const size_t slot = 4 + 2 * index;
        if (slot + 2 > t.vtableSize) return 0;
        uint16_t off = 0;
        // The result can go unchecked because OpenTable already found the whole vtable inside the
        // file and slot + 2 is within it.
        bytes_.Read(t.vtable + slot, &off);
        // An offset of 0 marks an absent field; any other offset counts from the table's start.
        return off ? t.pos + off : 0;
    }

    template <typename T>
    bool Scalar(const Table& t, size_t index, T fallback, T* out, const char* what)
    {
        const size_t at = Field(t, index);
        *out = fallback;
        if (!at) return true;
        if (!bytes_.Read(at, out)) return Fail(std::string(what) + ": field outside the file");
        return true;
    }

    // A vector's element start and count; count 0 when the field is absent.
    bool Vector(const Table& t, size_t index, size_t elemSize, size_t* start, uint32_t* count,
                const char* what)
    {
        *start = 0;
        *count = 0;
        const size_t at = Field(t, index);
        if (!at) return true;
        size_t vec = 0;
        // A vector is a uint32 element count followed by the elements, reached through an offset
        // stored in the field.
        if (!bytes_.Follow(at, &vec) || !bytes_.Read(vec, count))
            return Fail(std::string(what) + ": vector outside the file");
        if (!bytes_.Has(vec + 4, static_cast<size_t>(*count) * elemSize))
            return Fail(std::string(what) + ": vector runs past the end of the file");
        *start = vec + 4;
        return true;
    }

    bool String(const Table& t, size_t index, std::string* out, const char* what)
    {
        size_t start = 0;
        uint32_t count = 0;
        if (!Vector(t, index, 1, &start, &count, what)) return false;
        // Takes exactly count bytes: no terminator is needed, and embedded zeros are kept.
        out->assign(reinterpret_cast<const char*>(bytes_.At(start)), count);
        return true;
    }

    template <typename T>
    bool Scalars(const Table& t, size_t index, std::vector<T>* out, const char* what)
    {
        size_t start = 0;
        uint32_t count = 0;
        if (!Vector(t, index, sizeof(T), &start, &count, what)) return false;
        out->resize(count);
        if (count) std::memcpy(out->data(), bytes_.At(start), count * sizeof(T));
        return true;
    }

    bool Tables(const Table& t, size_t index, std::vector<Table>* out, const char* what)
    {
        size_t start = 0;
        uint32_t count = 0;
        // Each entry is a 4-byte offset that counts from its own slot, followed to the table it
        // names.
        if (!Vector(t, index, 4, &start, &count, what)) return false;
        out->resize(count);
        for (uint32_t i = 0; i < count; ++i)
        {
            size_t at = 0;
            if (!bytes_.Follow(start + 4 * i, &at))
                return Fail(std::string(what) + ": entry outside the file");
            if (!OpenTable(at, &(*out)[i], what)) return false;
        }
        return true;
    }

    // Reads an option table whose scalar fields have the given byte widths.
    bool Options(const Table& op, OptionTable* out)
    {
        // Field 3 is the options' union type and field 4 their table; an absent table or type 0
        // gives no fields.
        if (!Scalar<uint8_t>(op, 3, 0, &out->type, "operator options type")) return false;
        const size_t at = Field(op, 4);
        if (!at || out->type == 0) return true;
        // The byte width of each option field in field order: 1-byte fields are read as int8, all
        // others as int32.
        static const std::vector<uint8_t> kWidths[] = {
            {},                    // 0 none
            {1, 4, 4, 1, 4, 4},    // 1 Conv2D
            {1, 4, 4, 4, 1, 4, 4}, // 2 DepthwiseConv2D
        };
        // An unknown type leaves widths empty, so its table is still opened and checked but no
        // field is read.
        std::vector<uint8_t> widths;
        if (out->type < 3)
            widths = kWidths[out->type];
        else if (out->type == kOptionsAdd)
            widths = {1, 1};
        else if (out->type == kOptionsResizeBilinear)
            widths = {4, 4, 1, 1};
        else if (out->type == kOptionsMul || out->type == kOptionsReducer)
            widths = {1};
        size_t table = 0;
        Table t;
        if (!bytes_.Follow(at, &table) || !OpenTable(table, &t, "operator options"))
            return Fail("operator options: table outside the file");
        // Absent fields stay 0 with present false, so callers can tell a default from a zero the
        // file wrote.
        out->fields.assign(widths.size(), 0);
        out->present.assign(widths.size(), false);
        for (size_t i = 0; i < widths.size(); ++i)
        {
            if (!Field(t, i)) continue;
            out->present[i] = true;
            if (widths[i] == 1)
            {
                int8_t v = 0;
                if (!Scalar<int8_t>(t, i, 0, &v, "operator option")) return false;
                out->fields[i] = v;
            }
            else
            {
                int32_t v = 0;
                if (!Scalar<int32_t>(t, i, 0, &v, "operator option")) return false;
                out->fields[i] = v;
            }
        }
        return true;
    }

    bool Model(ModelFile* m)
    {
        size_t rootPos = 0;
        // Bytes 0 to 3 hold the root offset and 4 to 7 the identifier; Has(0, 8) makes At(4) safe
        // to compare.
        if (!bytes_.Has(0, 8) || !bytes_.Follow(0, &rootPos))
            return Fail("the file is too short to hold a model");
        if (std::memcmp(bytes_.At(4), "TFL3", 4) != 0)
            return Fail("the file is not a TensorFlow Lite model (no TFL3 identifier)");
        Table root;
        if (!OpenTable(rootPos, &root, "model")) return false;
        // Root fields by index: version 0, operator codes 1, subgraphs 2, buffers 4.
        if (!Scalar<uint32_t>(root, 0, 0, &m->version, "model version")) return false;

        std::vector<Table> codes, subgraphs, buffers;
        if (!Tables(root, 1, &codes, "operator codes") ||
            !Tables(root, 2, &subgraphs, "subgraphs") || !Tables(root, 4, &buffers, "buffers"))
            return false;
        for (const Table& c : codes)
        {
            OperatorCode code;
            int8_t old = 0;
            if (!Scalar<int8_t>(c, 0, 0, &old, "operator code") ||
                !String(c, 1, &code.customName, "custom operator name") ||
                !Scalar<int32_t>(c, 3, 0, &code.builtin, "operator code"))
                return false;
            // Files from before the int code was added carry only the byte.
            if (old > code.builtin) code.builtin = old;
            m->codes.push_back(std::move(code));
        }
        for (const Table& b : buffers)
        {
            std::vector<uint8_t> data;
            if (!Scalars(b, 0, &data, "buffer data")) return false;
            uint64_t offset = 0;
            if (!Scalar<uint64_t>(b, 1, 0, &offset, "buffer offset")) return false;
            // Only offsets 0 and 1 pass; any other places the data outside the FlatBuffer, which
            // is never read.
            if (offset > 1) return Fail("buffer data stored outside the FlatBuffer is not read");
            m->buffers.push_back(std::move(data));
        }
        // Only the first subgraph is read; any others are ignored.
        if (subgraphs.empty()) return Fail("the model has no subgraph");

        const Table& g = subgraphs[0];
        std::vector<Table> tensors, ops;
        if (!Tables(g, 0, &tensors, "tensors") || !Scalars(g, 1, &m->inputs, "graph inputs") ||
            !Scalars(g, 2, &m->outputs, "graph outputs") || !Tables(g, 3, &ops, "operators"))
            return false;
        for (const Table& t : tensors)
        {
            Tensor tensor;
            if (!Scalars(t, 0, &tensor.shape, "tensor shape") ||
                !Scalar<int8_t>(t, 1, 0, &tensor.type, "tensor type") ||
                !Scalar<uint32_t>(t, 2, 0, &tensor.buffer, "tensor buffer") ||
                !String(t, 3, &tensor.name, "tensor name"))
                return false;
            // Checked here so later code can index m->buffers with tensor.buffer directly.
            if (tensor.buffer >= m->buffers.size())
                return Fail("tensor '" + tensor.name + "' names a buffer the file lacks");
            m->tensors.push_back(std::move(tensor));
        }
        for (const Table& o : ops)
        {
            Operator op;
            if (!Scalar<uint32_t>(o, 0, 0, &op.opcode, "operator code index") ||
                !Scalars(o, 1, &op.inputs, "operator inputs") ||
                !Scalars(o, 2, &op.outputs, "operator outputs") || !Options(o, &op.options) ||
                !Scalars(o, 5, &op.customOptions, "custom options"))
                return false;
            if (op.opcode >= m->codes.size())
                return Fail("an operator names an operator code the file lacks");
            // Inputs may be -1, which the format uses for an omitted optional input; outputs must
            // always name a tensor.
            for (int32_t i : op.inputs)
                if (i < -1 || i >= static_cast<int32_t>(m->tensors.size()))
                    return Fail("an operator input names a tensor the file lacks");
            for (int32_t i : op.outputs)
                if (i < 0 || i >= static_cast<int32_t>(m->tensors.size()))
                    return Fail("an operator output names a tensor the file lacks");
            m->operators.push_back(std::move(op));
        }
        // Graph inputs and outputs are checked only once every tensor has been read.
        for (int32_t i : m->inputs)
            if (i < 0 || i >= static_cast<int32_t>(m->tensors.size()))
                return Fail("a graph input names a tensor the file lacks");
        for (int32_t i : m->outputs)
            if (i < 0 || i >= static_cast<int32_t>(m->tensors.size()))
                return Fail("a graph output names a tensor the file lacks");
        return true;
    }

private:
    Bytes bytes_;
};

} // namespace

bool ReadModelFile(const uint8_t* data, size_t size, ModelFile* out, std::string* error)
{
    *out = ModelFile();
    Reader reader(data, size);
    // Null data fails before Model runs, so a Reader built over a null pointer never reads.
    if (!data || !reader.Model(out))
    {
        if (error) *error = data ? reader.error : "no model bytes";
        *out = ModelFile();
        return false;
    }
    return true;
}

} // namespace nuvmatte
