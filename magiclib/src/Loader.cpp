#include "Cookie.h"
#include "RealMagic.h"
#include "Sources.h"

#include <functional>
#include <map>
#include <mutex>

namespace lm64 {
namespace {

// Engines that load the same database share its images: libmagic only reads them.
std::shared_ptr<const Database> Cached(const std::string& key, const std::function<std::shared_ptr<const Database>()>& build)
{
    static std::mutex lock;
    static std::map<std::string, std::weak_ptr<const Database>> cache;
    std::lock_guard<std::mutex> guard(lock);
    if (auto hit = cache[key].lock())
        return hit;
    auto db = build();
    if (db)
        cache[key] = db;
    return db;
}

// Every element must be read; the database as a whole must hold at least one entry, or every
// file would come out as "data" without a word.
std::shared_ptr<const Database> BuildDatabase(const std::string& list, const std::vector<std::string>& elements,
                                              std::string& error)
{
    TemporaryFolder scratch;
    std::vector<CompiledImage> images;
    size_t entries = 0;
    for (const std::string& element : elements) {
        auto resolved = ResolveElement(element, scratch.path, error);
        auto image = resolved ? ReadCompiledImage(resolved->compiled, error) : std::nullopt;
        if (!image)
            return nullptr;
        entries += image->Count();
        images.push_back(std::move(*image));
    }
    if (entries == 0) {
        error = "magic database `" + list + "' holds no magic entry";
        return nullptr;
    }
    return Database::Build(std::move(images));
}

int LoadTagged(Cookie& c, const std::shared_ptr<const Database>& db)
{
    std::vector<void*> buffers;
    std::vector<size_t> sizes;
    for (const auto& image : db->TaggedImages()) {
        // libmagic keeps pointers into the buffers and only reads them.
        buffers.push_back(const_cast<uint8_t*>(image.data()));
        sizes.push_back(image.size());
    }
    return Real()->load_buffers(c.inner, buffers.data(), sizes.data(), buffers.size());
}

} // namespace

int LoadDatabase(Cookie& c, const char* path)
{
    c.Reset();
    const RealMagic& m = *Real();
    const char* list = path ? path : m.getpath(nullptr, 0);
    const std::vector<std::string> elements = SplitDatabaseList(list ? list : "");
    std::string key;
    for (const std::string& e : elements)
        key += Fingerprint(e) + "\n";
    std::string error = "no magic database given";
    auto db = elements.empty() ? nullptr : Cached(key, [&] { return BuildDatabase(list, elements, error); });
    c.db.reset();
    if (!db) {
        // libmagic is not asked to try again: it would read a FIFO, a device or a huge file
        // without end, and take an empty or broken database for one without entries.
        c.error = error;
        return -1;
    }
    if (LoadTagged(c, db) != 0)
        return -1;
    c.db = db;
    return 0;
}

int LoadImageBuffers(Cookie& c, void** buffers, size_t* sizes, size_t count)
{
    c.Reset();
    std::vector<CompiledImage> images;
    for (size_t i = 0; buffers && sizes && i < count; ++i) {
        const auto* p = static_cast<const uint8_t*>(buffers[i]);
        auto image = p ? CompiledImage::FromBytes(std::vector<uint8_t>(p, p + sizes[i])) : std::nullopt;
        if (!image)
            break;
        images.push_back(std::move(*image));
    }
    if (count > 0 && images.size() == count) {
        auto db = Database::Build(std::move(images));
        if (LoadTagged(c, db) == 0) {
            c.db = db;
            return 0;
        }
    }
    c.db.reset();
    return Real()->load_buffers(c.inner, buffers, sizes, count);
}

int CompileInWorkingDirectory(Cookie& c, const char* path)
{
    c.Reset();
    std::lock_guard<std::mutex> lock(WorkingDirectoryLock());
    return Real()->compile(c.inner, path);
}

} // namespace lm64
