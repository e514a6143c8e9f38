/*
 * Fills one custom-filter group's per-tag entries from its lines and clears them between groups.
 * ReadArgument sorts each argument, by the kind TagTable() gives its tag, into a text, a list,
 * paired lists, an item list or a number. Reset empties only entries marked used.
 */
#include "filters/conditiontable.h"

#include "text/textutil.h"

void ConditionTable::Reset() {
    for (ConditionEntry& e : entries_) {
        if (!e.Used)
            continue;
        e.Used = 0;
        e.Text.Empty();
        e.Texts.RemoveAll();
        e.SourceTexts.RemoveAll();
        e.TargetTexts.RemoveAll();
        e.Items.Reset();
        e.Number = 0;
        e.Lines.clear();
    }
}

int ConditionTable::AnyUsed() const {
    // Used is only ever 0 or 1, so the sum counts used entries.
    int n = 0;
    for (const ConditionEntry& e : entries_)
        n += e.Used;
    return n;
}

void ConditionTable::ReadArgument(int tag, const CStrW& argument, int line) {
    ConditionEntry& e = entries_[tag];
    // Each item's line is pushed alongside it, so Items and Lines stay in step.
    auto addItem = [&](const CStrW& text, int value) {
        e.Items.items.Add(text);
        e.Items.items.SetLastTag(value);
        e.Lines.push_back(line);
        e.Used = 1;
    };
    switch (TagTable()[tag].kind) {
    case TagNoArgument:
        e.Text = argument;
        e.Used = 1;
        break;
    case TagTextList:
        e.Texts.Add(argument);
        e.Lines.push_back(line);
        e.Used = 1;
        break;
    case TagTextPairs: {
        const CStrArrayW fields = SplitTabFields(argument);
        // A line with a single field adds nothing, and fields past the second are ignored.
        if (fields.GetCount() >= 2) {
            e.SourceTexts.Add(*fields.ElementAt(0));
            e.TargetTexts.Add(*fields.ElementAt(1));
            e.Lines.push_back(line);
            e.Used = 1;
        }
        break;
    }
    case TagPatternGroups:
    case TagTextNumbers: {
        const CStrArrayW fields = SplitTabFields(argument);
        if (fields.GetCount() >= 2) {
            const CStrW& number = *fields.ElementAt(1);
            // A number with anything but digits drops the line: "abc\t12" adds "abc" with 12,
            // while "abc\t-1" adds nothing.
            if (number.IsAllDigits())
                addItem(*fields.ElementAt(0), number.ToInt());
        } else if (TagTable()[tag].kind == TagPatternGroups) {
            addItem(*fields.ElementAt(0), 0);
        }
        break;
    }
    case TagNumber:
        // Each line overwrites the number, so the last one counts.
        e.Number = argument.ToInt();
        e.Used = 1;
        break;
    }
}
