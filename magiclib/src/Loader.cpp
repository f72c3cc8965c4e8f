#include "Cookie.h"
#include "Diagnostics.h"
#include "RealMagic.h"
#include "Sources.h"

#include <sys/stat.h>

#include <functional>
#include <map>
#include <mutex>

namespace lm64 {
namespace {

struct Loaded {
    std::shared_ptr<const Database> db;
    std::shared_ptr<const RuleIndex> rules;
};

// Engines that load the same database share its images: libmagic only reads them.
std::shared_ptr<const Loaded> Cached(const std::string& key, const std::function<std::shared_ptr<const Loaded>()>& build)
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

std::shared_ptr<const Loaded> BuildDatabase(const std::vector<std::string>& elements)
{
    TemporaryFolder scratch;
    std::vector<CompiledImage> images;
    std::vector<std::string> compiled, sources;
    for (const std::string& element : elements) {
        std::string error;
        auto resolved = ResolveElement(element, scratch.path, error);
        auto bytes = resolved ? ReadWholeFile(resolved->compiled) : std::nullopt;
        auto image = bytes ? CompiledImage::FromBytes(std::move(*bytes)) : std::nullopt;
        if (!image)
            return nullptr;
        images.push_back(std::move(*image));
        compiled.push_back(resolved->compiled);
        sources.push_back(resolved->sourcesRoot);
    }
    if (images.empty())
        return nullptr;
    auto loaded = std::make_shared<Loaded>();
    loaded->db = Database::Build(std::move(images));
    // While the compiled files still exist: libmagic's listing reads them.
    loaded->rules = RuleIndex::Build(*loaded->db, compiled, sources);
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

bool IsFolder(const std::string& path)
{
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// libmagic takes "x.mgc" for a folder "x" that has one beside it, unless the name ends in "/".
std::string WithFoldersMarked(const std::vector<std::string>& elements)
{
    std::string list;
    for (const std::string& e : elements)
        list += (list.empty() ? "" : ":") + e + (IsFolder(e) && e.back() != '/' ? "/" : "");
    return list;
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
    auto loaded = elements.empty() ? nullptr : Cached(key, [&] { return BuildDatabase(elements); });
    if (loaded && LoadTagged(c, loaded->db) == 0) {
        // Both keep the whole entry alive, so that the cache hands it to the next engine.
        c.db = std::shared_ptr<const Database>(loaded, loaded->db.get());
        c.rules = std::shared_ptr<const RuleIndex>(loaded, loaded->rules.get());
        return 0;
    }
    // Whatever we cannot read ourselves goes to libmagic: it loads what it can, and its error
    // texts are the ones users know, with the reason it gave for a rejected line.
    c.db.reset();
    c.rules.reset();
    if (!path)
        return m.load(c.inner, path);
    const std::string marked = WithFoldersMarked(elements);
    std::string diagnostics;
    const int rc = RunCapturingDiagnostics([&] { return m.load(c.inner, marked.c_str()); }, diagnostics);
    if (rc != 0)
        c.error = diagnostics;
    return rc;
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
