/*
 * Adapts the text task's history interface to the program's text record, translating blocks, ruby
 * and stop positions into the record's page commit. A commit wraps the record and the page data in
 * a short-lived adapter and hands it to RecordText5829History, which calls back through the
 * interface. The shared adapter has no page data and so serves empty lines and serial changes
 * only.
 */
#include "Game/Text5829/Text5829History.h"

#include <vector>

#include "Common/BackLogControl/TextRecord.h"
#include "Common/TextControl/TextInfoBuffers.h"
#include "Lib/app/TraceLog.h"

namespace {

// Holds a reference and a bare pointer, so the record and the commit must outlive the adapter.
class CText5829TextRecord final : public IText5829History {
public:
    CText5829TextRecord(CTextRecord& record, const S5829PageCommit* commit) : record_(record), commit_(commit) {}

    // The task counts the empty lines to add; the history pads its current page to a line count.
    HRESULT AddEmptyLines(DWORD n) override {
        // With 3 lines on the page and n = 2 the record is asked for 5; n = 0 leaves it untouched.
        return n ? record_.AddEmptyLines(static_cast<DWORD>(record_.PageLines()) + n) : S_OK;
    }
    void BumpSerial() override { record_.NextPage(); }

    HRESULT AppendPageText(const S5829Block& block, S5829HistoryCursor* cursor) override {
        if (!commit_ || !cursor) return TraceHr(E_INVALIDARG, TQ_HERE, kLogError, "error");
        std::vector<STextPageItem> items;
        items.reserve(block.items.size());
        for (const S5829BlockItem& i : block.items)
            items.push_back(STextPageItem{i.kind == k5829TextItem, i.code, i.text});
        // The history counts a page's lines from its first text line; its name line is -1.
        std::vector<STextPageRuby> ruby;
        if (commit_->ruby) {
            const LONG first = commit_->baseLine + (commit_->nameFlag ? 1 : 0);
            for (const STextRubyEntry& e : commit_->ruby->Entries())
                if (e.baseCount != 0) ruby.push_back(STextPageRuby{e, static_cast<LONG>(e.line) - first});
        }
        STextPageCommit c;
        c.lines = cursor->lines;
        c.voiceId = commit_->voiceId;
        c.character = commit_->character;
        c.messageFace = commit_->messageFace;
        c.nameFace = commit_->nameFace;
        c.nameFlag = commit_->nameFlag;
        c.items = items;
        c.ruby = ruby;
        c.baseLine = commit_->baseLine;
        c.baseColumn = commit_->baseColumn;
        c.stop = cursor->stop;
        if (HRESULT hr = record_.AppendPageText(&c); FAILED(hr)) return hr;
        // The cursor takes the new line count and stop only after success, so a failed append
        // leaves it as it was.
        cursor->lines = c.lines;
        cursor->stop = c.stopReached;
        return S_OK;
    }

private:
    CTextRecord& record_;
    const S5829PageCommit* commit_;
};

}  // namespace

IText5829History& Text5829TextHistory() {
    static CText5829TextRecord history(TextHistory(), nullptr);
    return history;
}

HRESULT CommitText5829Page(CTaskInfo* task, const S5829PageCommit& commit, CTextRecord& record) {
    CText5829TextRecord history(record, &commit);
    return RecordText5829History(task, &history);
}

HRESULT CommitText5829Page(CTaskInfo* task, const S5829PageCommit& commit) {
    return CommitText5829Page(task, commit, TextHistory());
}
