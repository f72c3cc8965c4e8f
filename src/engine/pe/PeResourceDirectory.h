#pragma once
// The resource directory of a parsed PE image, read whole into memory, and a walk over its
// tree that reports every resource (type, name, language, where its bytes lie in the file).
// Damaged trees are normal input: every offset is checked against the directory, cycles and
// endless nesting end the branch concerned, and what is readable is still reported.

#include <cstdint>
#include <string>
#include <unordered_set>
#include <vector>

#include "engine/pe/PeFormat.h"

class CPeImage;
class CPeResourceDirectory;

// A tree key: a number, or a name (UTF-8, converted from the stored UTF-16).
struct PeResourceId {
    bool named = false;
    uint32_t id = 0;
    std::string name;

    bool operator==(const PeResourceId&) const = default;
};

struct PeResource {
    PeResourceId type;
    PeResourceId name;
    // The key of the entry that holds the data entry, which is the language in well-formed
    // trees; empty (number 0) for data held directly by a name entry.
    PeResourceId language;
    // Level of the subdirectory holding the data entry: 0 for the ones right under the root,
    // 1 in well-formed trees (type, name, language).
    int level = 0;
    // False when the data entry lies outside the directory, its RVA in no section, or the
    // data starts past the end of the file; offset and size are then 0.
    bool located = false;
    uint64_t offset = 0; // file offset of the data
    uint64_t size = 0; // byte count, cut at the end of the file
    uint32_t declaredSize = 0;
    uint32_t rva = 0;
    uint32_t codePage = 0;
    bool truncated = false; // size was cut because the data runs past the end of the file
};

enum class PeResourceProblem : uint32_t {
    LoopDetected = 1u << 0, // a subdirectory reached a second time
    TooDeep = 1u << 1, // nesting beyond CPeResourceDirectory::kMaxLevel
    DirectoryOutOfBounds = 1u << 2, // a subdirectory or its entries past the directory
    NameOutOfBounds = 1u << 3, // a name that runs past the directory
    DataEntryOutOfBounds = 1u << 4, // a data entry past the directory
    Overlap = 1u << 5, // records read over and over: the walk was stopped
};

const char* DescribeResourceProblem(PeResourceProblem problem);

class CPeResourceEvents {
public:
    virtual ~CPeResourceEvents() = default;
    // Asked for each root entry; false leaves that type's subtree unwalked.
    virtual bool OnResourceType(CPeResourceDirectory& directory, const PeResourceId& type);
    virtual void OnResource(CPeResourceDirectory& directory, const PeResource& resource) = 0;
    // offset: the directory-relative offset of the record concerned.
    virtual void OnResourceProblem(CPeResourceDirectory& directory, PeResourceProblem problem, uint32_t offset);
};

class CPeResourceDirectory {
public:
    // Subdirectory levels below the root. Well-formed images use 0 and 1; the limit leaves
    // room for odd compilers and keeps the recursion of a hostile chain short.
    static constexpr int kMaxLevel = 7;

    // Reads the resource directory of an image that parsed. Fails when the image has none,
    // its RVA maps to no file offset, or the file holds fewer bytes than its size. The image
    // is not owned and must outlive the walks, which map data RVAs through it.
    bool Load(CPeImage& image);
    bool IsLoaded() const { return image_ != nullptr; }
    uint64_t GetFileOffset() const { return fileOffset_; }
    uint32_t GetSize() const { return static_cast<uint32_t>(data_.size()); }
    const std::vector<uint8_t>& GetBytes() const { return data_; }

    // Reports every resource in directory order (named entries before numbered ones at each
    // level). False when nothing is loaded; problems met are reported and collected. Only the
    // loaded bytes are read, so the image's stream may be closed meanwhile.
    bool Walk(CPeResourceEvents& events);
    // PeResourceProblem bits seen during the last walk.
    uint32_t GetProblems() const { return problems_; }

private:
    struct Branch {
        PeResourceId type;
        PeResourceId name;
    };

    void WalkDirectory(uint32_t offset, int level, Branch& branch);
    void VisitEntry(const PeResourceDirectoryEntry& entry, uint32_t at, int level, Branch& branch);
    void VisitRoot(const PeResourceDirectoryEntry& entry, uint32_t at, Branch& branch);
    void EnterSubdirectory(uint32_t offset, int level, Branch& branch);
    void ReportData(uint32_t offset, int level, const Branch& branch, PeResourceId key);
    bool LocateData(uint32_t offset, PeResource& resource);
    bool ReadKey(const PeResourceDirectoryEntry& entry, uint32_t at, PeResourceId& key);
    bool ReadName(uint32_t offset, std::string& name);
    bool Holds(uint64_t offset, uint64_t count) const;
    bool Spend(uint64_t bytes, uint32_t offset);
    void Report(PeResourceProblem problem, uint32_t offset);

    CPeImage* image_ = nullptr;
    std::vector<uint8_t> data_;
    uint64_t fileOffset_ = 0;
    uint64_t streamSize_ = 0;
    CPeResourceEvents* events_ = nullptr;
    std::unordered_set<uint32_t> visited_;
    uint32_t problems_ = 0;
    uint64_t budget_ = 0;
    bool stopped_ = false;
};
