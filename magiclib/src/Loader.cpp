#include "Cookie.h"
#include "Diagnostics.h"
#include "RealMagic.h"
#include "Sources.h"

#include <sys/stat.h>

#include <functional>
#include <future>
#include <map>
#include <mutex>

namespace lm64 {
namespace {

struct Loaded {
    std::shared_ptr<const Database> db;
    std::shared_ptr<const RuleIndex> rules;
};

// Engines that load the same database share its images: libmagic only reads them.
std::shared_ptr<const Loaded> Cached(const std::string& key,
                                     const std::function<std::shared_ptr<const Loaded>()>& build)
{
    static std::mutex lock;
    static std::map<std::string, std::weak_ptr<const Loaded>> cache;
    std::lock_guard<std::mutex> guard(lock);
    if (auto hit = cache[key].lock())
        return hit;
    auto loaded = build();
    if (loaded)
        cache[key] = loaded;
    return loaded;
}

// Every element must be read; the database as a whole must hold at least one entry, or every
// file would come out as "data" without a word.
// Without rule details neither libmagic's listing nor the sources are read: the index then
// knows the database's own structure only.
std::shared_ptr<const Loaded> BuildDatabase(const std::string& list, const std::vector<std::string>& elements,
                                            bool ruleDetails, std::string& error)
{
    TemporaryFolder scratch;
    std::vector<std::string> compiled, sources;
    for (const std::string& element : elements) {
        auto resolved = ResolveElement(element, scratch, error);
        if (!resolved)
            return nullptr;
        compiled.push_back(resolved->compiled);
        sources.push_back(resolved->sourcesRoot);
    }
    std::vector<CompiledImage> images;
    size_t entries = 0;
    for (const std::string& path : compiled) {
        auto image = ReadCompiledImage(path, error);
        if (!image)
            return nullptr;
        entries += image->Count();
        images.push_back(std::move(*image));
    }
    if (entries == 0) {
        error = "magic database `" + list + "' holds no magic entry";
        return nullptr;
    }
    // Only files that were read as compiled databases are handed to libmagic's listing, which
    // reads them again while they are tagged here; the scratch folder, made first, is removed
    // only after the listing (the future's end waits for it).
    std::future<RuleIndex::Inputs> inputs;
    if (ruleDetails)
        inputs = std::async(std::launch::async, [&] { return RuleIndex::ReadInputs(compiled, sources); });
    auto loaded = std::make_shared<Loaded>();
    loaded->db = Database::Build(std::move(images));
    loaded->rules = RuleIndex::Build(*loaded->db, ruleDetails ? inputs.get() : RuleIndex::Inputs{});
    return loaded;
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
    // A load with rule details cannot take an index made without them.
    std::string key = c.ruleDetails ? "" : "without rule details\n";
    for (const std::string& e : elements)
        key += Fingerprint(e) + "\n";
    std::string error = "no magic database given";
    auto loaded = elements.empty() ? nullptr
                                   : Cached(key, [&] { return BuildDatabase(list, elements, c.ruleDetails, error); });
    c.db.reset();
    c.rules.reset();
    if (!loaded) {
        // libmagic is not asked to try again: it would read a FIFO, a device or a huge file
        // without end, and take an empty or broken database for one without entries. A
        // rejected source line is in the error already: the compiler's diagnostics.
        c.error = error;
        return -1;
    }
    if (LoadTagged(c, loaded->db) != 0)
        return -1;
    // Both keep the whole entry alive, so that the cache hands it to the next engine.
    c.db = std::shared_ptr<const Database>(loaded, loaded->db.get());
    c.rules = std::shared_ptr<const RuleIndex>(loaded, loaded->rules.get());
    return 0;
}

int ShareDatabase(Cookie& c, const Cookie& from)
{
    c.Reset();
    if (&c == &from)
        return from.db ? 0 : -1;
    const std::shared_ptr<const Database> db = from.db;
    const std::shared_ptr<const RuleIndex> rules = from.rules;
    c.db.reset();
    c.rules.reset();
    if (!db) {
        c.error = "the cookie to share with has no database loaded";
        return -1;
    }
    if (LoadTagged(c, db) != 0)
        return -1;
    c.db = db;
    c.rules = rules;
    return 0;
}

int LoadImageBuffers(Cookie& c, void** buffers, size_t* sizes, size_t count)
{
    c.Reset();
    c.rules.reset(); // buffers carry no source lines; the last file's index is not theirs
    std::vector<CompiledImage> images;
    for (size_t i = 0; buffers && sizes && i < count; ++i) {
        const auto* p = static_cast<const uint8_t*>(buffers[i]);
        auto image = p ? CompiledImage::FromBytes(CopyOf(p, sizes[i])) : std::nullopt;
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

int CompileBesideSource(Cookie& c, const char* path)
{
    c.Reset();
    if (!path || !*path) {
        // libmagic's own default list, compiled where libmagic puts it.
        std::lock_guard<std::mutex> lock(WorkingDirectoryLock());
        return Real()->compile(c.inner, path);
    }
    const std::string source = SourcePath(path);
    const size_t slash = source.rfind('/');
    const std::string folder = slash == 0 ? "/" : source.substr(0, slash);
    std::string diagnostics;
    const int rc = CompileWithin(c.inner, folder, source.substr(slash + 1), diagnostics);
    if (rc != 0)
        c.error = diagnostics;
    return rc;
}

} // namespace lm64
