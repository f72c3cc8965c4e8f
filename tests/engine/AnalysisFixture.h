#pragma once
// What the analysis tests share: a host that records its busy state and status texts, the rows
// of a list as plain values, and the PE images the tests build.

#include "common/PeBuilder.h"
#include "common/TempFolder.h"
#include "engine/AnalysisHost.h"
#include "results/ResultList.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <ostream>
#include <string>
#include <vector>

struct RowValue {
    ListRowTexts texts;
    uint64_t kind = 0;
    void* item = nullptr;

    bool operator==(const RowValue&) const = default;
};
void PrintTo(const RowValue& row, std::ostream* out);

std::vector<RowValue> RowsOf(const CResultList& list);
// The rows from `first` on.
std::vector<RowValue> RowsFrom(const std::vector<RowValue>& rows, size_t first);

// A host that is its own owner: it remembers how often the busy state was switched, calls a hook
// on every status text (from the engines' threads when several engines work) and shows its
// messages through the prompt.
class CTestHost : public CAnalysisHost, public CAnalysisHostEvents {
public:
    explicit CTestHost(CResultList& list) : CAnalysisHost(list, this) { }

    void OnBusy(CAnalysisHost& host, bool on) override;
    void OnStatusText(CAnalysisHost& host, const std::string& text) override;
    void OnMessage(CAnalysisHost& host, uint32_t kind, const std::string& text) override;
    int BusyCalls() const;
    std::function<void(const std::string&)> onStatus;

private:
    mutable std::mutex lock_;
    int busyCalls_ = 0;
};

// The database next to the test programs, as the programs find it.
std::string DefaultDatabase();

// One analysis set-up: a list with the program's columns, a host with `engines` engines on
// `database` (with the magic library of libraryFolder, when one is named), and the host's options.
class CAnalysisRig {
public:
    explicit CAnalysisRig(size_t engines = 1, const std::string& database = DefaultDatabase(),
                          const std::string& libraryFolder = {});

    CResultList list;
    CTestHost host{list};
    AnalysisOptions& options = host.Options();
    bool loaded = false;

    std::vector<RowValue> Rows() const { return RowsOf(list); }
    void SetDisplayAll(bool on);
};

// The image the resource tests analyse: an icon group of four icons, a version block, a
// manifest, a named "PNG" type, and two raw-data resources, one holding a DLL and one text.
std::vector<uint8_t> SampleImage(CPeBuilder::Kind kind);
std::vector<uint8_t> DllImage();
inline constexpr const char* kResourceText = "Plain words kept as a raw resource.\n";

// Damaged images, each with the name of its fault; in some, an intact icon group sits beside
// the damage and must still be counted.
struct HostileImage {
    std::string name;
    std::vector<uint8_t> bytes;
    bool keepsIcon = false;
};
void PrintTo(const HostileImage& image, std::ostream* out);
std::vector<HostileImage> HostileImages();

// Row kinds with the resource bit.
inline constexpr uint64_t kPeMatchRow = 0x10000002;
inline constexpr uint64_t kPeUnknownRow = 0x10000001;
