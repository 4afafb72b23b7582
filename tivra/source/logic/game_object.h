// Bases of the game's object types. Every type has one read-only null object that stands for "none": lookups that
// find nothing return it, and pointer members with nothing to point at hold it (see game_null_objects.h).
#pragma once

#include "containers/qel_null_object.h"
#include "game_database.h"
#include "parser/persistent.h"

#include <cstdint>
#include <string>

// The null object of T: its address once the application allocated it, else null.
template <typename T>
const T* GetNullObject()
{
    return TQelNullObject<T>::Get();
}

// The reference id of T's null object; -1 while it is not allocated.
template <typename T>
int32_t GetNullObjectId()
{
    const T* none = TQelNullObject<T>::Get();
    return none ? none->GetId() : -1;
}

// A game object kept in a game database. Its reading comes with the module that owns the type: until then the
// database keeps each object by its key and the statements of its block are passed over.
template <typename T>
class TGameObject : public CPersistent, public TGameDatabaseObject<T>
{
public:
    TGameObject() = default;
    TGameObject(int32_t index, const std::string& key) : TGameDatabaseObject<T>(index, key) {}

    // An entry whose value is no block is reported and not read: its statements would be those of the file.
    bool Read(CReader& reader) override;
    bool ReadMember(CReader& reader, int32_t key) override;
};

// A game object referenced by a 32-bit id (-1 for none), owned by a manager of the game state.
template <typename T>
class TGameReferenceObject : public CPersistent, public TQelReferenceObject<T>
{
public:
    TGameReferenceObject() = default;
};

// Passes over the value of the reader's current statement.
void SkipGameObjectValue(CReader& reader);
// False, with "Malformed token" recorded, when the reader's value does not open a block.
bool CheckGameObjectBlock(CReader& reader);

template <typename T>
bool TGameObject<T>::Read(CReader& reader)
{
    return CheckGameObjectBlock(reader) && CPersistent::Read(reader);
}

template <typename T>
bool TGameObject<T>::ReadMember(CReader& reader, int32_t key)
{
    SkipGameObjectValue(reader);
    return true;
}
