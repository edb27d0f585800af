#pragma once
// One spoken line of an exchange. Its words, speaker, voice and lip-sync live in the game language
// database record its proxy names.
#include "dialog/DialogBase.h"
#include "dialog/LanguageResourceProxy.h"

class DialogLine : public DialogBase {
public:
    DialogLine();
    explicit DialogLine(const String &resourceName);
    DialogLine(const DialogLine &other);
    DialogLine &operator=(const DialogLine &other);

    void CopyFrom(const DialogLine &other);

    Handle<PropertySet> GetDefaultProps() override;
    void GetLangDBIDs(DArray<int32_t> &ids) override;
    MetaClassDescription *GetMetaClassDescription() override;
    void *GetMetaClassObjPointer() override { return this; }

    // "PREFIX:<<id:N>>\ttext", or a placeholder (with a console line) without a record.
    void Dump(String &text);
    // id, resource, prefix, text, the row number padded with zeros to the width, shared flag;
    // tab-separated.
    void GetListingRow(String &row, int32_t rowNumber, int32_t width);

    static int32_t GetClassElemType() { return DialogUtils::eElem_Line; }
    static void CreateDefaultProps();
    static MetaClassDescription *InternalGetMetaClassDescription();

    LanguageResourceProxy mLangResProxy;
};
