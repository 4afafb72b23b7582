// Game databases: one singleton per content type that reads every ".txt" script file of a folder, keeps one
// object per top-level key, finds objects by key or index, and re-reads files when they change.
#pragma once

#include "containers/qel_array.h"
#include "containers/qel_callback_list.h"
#include "containers/qel_null_object.h"
#include "containers/qel_robin_hood_table.h"
#include "containers/qel_spin_lock.h"
#include "file_watcher_listener.h"
#include "files/qel_murmur_hash.h"
#include "log/qel_log.h"
#include "parser/lexer.h"
#include "parser/persistent.h"
#include "parser/reader.h"

#include <atomic>
#include <cstdint>
#include <cstring>
#include <functional>
#include <new>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

// One entry of a database start-up list.
struct SDatabaseObjectFunctions
{
    const char* m_Name;
    void (*m_Create)();
    // Null: always ready.
    bool (*m_CanCreate)();
    void (*m_Load)();
    // May be null.
    void (*m_PostLoad)();
};

// Creates and loads each entry once everything it needs exists, then runs the post-load steps in creation
// order. Entries that never become ready are logged and skipped.
void InitializeDatabases(const CQelArray<SDatabaseObjectFunctions>& list);

// 1, the start value, while loading runs on one thread: the databases then take no locks.
int32_t GetDatabaseThreadingMode();
void SetDatabaseThreadingMode(int32_t mode);

// The ".txt" files of a folder, from the file system's listing cache, sorted by name.
void ListDatabaseFolder(const std::string& folder, std::vector<std::string>& names);

// Reads the top-level statements of a file, each key handed on; for databases that read files themselves.
void ReadDatabaseFile(const std::string& path, const std::function<void(const char* key, CReader& reader)>& readEntry);

template <typename TDatabase>
class TGameDatabase
{
public:
    TGameDatabase() = default;
    virtual ~TGameDatabase() = default;
    TGameDatabase(const TGameDatabase&) = delete;
    TGameDatabase& operator=(const TGameDatabase&) = delete;

    virtual void Load() = 0;
    virtual void PostLoad() {}
    // A file (path) or the whole folder (null).
    virtual void Reload(const char* path) {}

    // Called in order after a changed file was reloaded.
    CQelCallbackList<void()>& GetReloadCallbacks() { return m_ReloadCallbacks; }

protected:
    CQelCallbackList<void()> m_ReloadCallbacks;
};

// The process-wide instance of a game database and the three steps of its load-list entry: create, load, link.
template <typename TDatabase>
class TGameDatabaseInstance
{
public:
    // Null until the entry's create step ran.
    static TDatabase* Get() { return s_Instance; }
    static bool Exists() { return s_Instance != nullptr; }

    // Allocates the database, publishes it, fills its memory with zero bytes and builds it in place: the pointer
    // already refers to the object while the constructor runs. A database made before is destroyed first.
    template <typename... TArgs>
    static void Create(TArgs&&... args)
    {
        Destroy();
        void* memory = ::operator new(sizeof(TDatabase));
        std::memset(memory, 0, sizeof(TDatabase));
        s_Instance = static_cast<TDatabase*>(memory);
        try
        {
            ::new (memory) TDatabase(std::forward<TArgs>(args)...);
        }
        catch (...)
        {
            s_Instance = nullptr;
            ::operator delete(memory);
            throw;
        }
    }

    // The database's load (its folder's files).
    static void Load()
    {
        if (s_Instance)
            s_Instance->Load();
    }

    // The database's link step, once its whole list is loaded.
    static void Link()
    {
        if (s_Instance)
            s_Instance->PostLoad();
    }

    // Unpublishes the database, then destroys it.
    static void Destroy()
    {
        TDatabase* database = s_Instance;
        if (!database)
            return;
        s_Instance = nullptr;
        database->~TDatabase();
        ::operator delete(static_cast<void*>(database));
    }

private:
    static inline TDatabase* s_Instance = nullptr;
};

// Base of the objects of a TSingleObjectGameDatabase; the object type derives from it and from CPersistent.
template <typename T>
class TGameDatabaseObject
{
public:
    TGameDatabaseObject() = default;
    // The keyed form: the key hash is the MurmurHash32 of the key (of the empty range for an empty key).
    TGameDatabaseObject(int32_t index, const std::string& key)
        : m_Index(index), m_KeyHash(MurmurHashCString(key.c_str())), m_Key(key)
    {
    }
    virtual ~TGameDatabaseObject() = default;

    // False only for the type's null object, which lookups of unknown keys return.
    virtual bool IsValid() const
    {
        const T* nullObject = TQelNullObject<T>::Get();
        return !nullObject || static_cast<const TGameDatabaseObject*>(nullObject) != this;
    }
    virtual void PostLoad() {}

    int32_t GetIndex() const { return m_Index; }
    uint32_t GetKeyHash() const { return m_KeyHash; }
    const std::string& GetKey() const { return m_Key; }

    // Set by the database right after it built the object.
    void SetDatabaseIdentity(int32_t index, uint32_t keyHash, const std::string& key)
    {
        m_Index = index;
        m_KeyHash = keyHash;
        m_Key = key;
    }

private:
    int32_t m_Index = -1;
    uint32_t m_KeyHash = 0;
    std::string m_Key;
};

// Base of game objects that are referenced by a 32-bit id; -1 is none.
template <typename T>
class TQelReferenceObject
{
public:
    TQelReferenceObject() = default;
    explicit TQelReferenceObject(int32_t id) : m_Id(id) {}
    virtual ~TQelReferenceObject() = default;

    // False for an object without an id, among them the type's null object.
    virtual bool IsValid() const { return m_Id != -1; }

    int32_t GetId() const { return m_Id; }
    void SetId(int32_t id) { m_Id = id; }

private:
    int32_t m_Id = -1;
};

template <typename TDatabase, typename T>
class TSingleObjectGameDatabase : public TGameDatabase<TDatabase>, public CFileWatcherListener
{
public:
    static constexpr int32_t ENTRY_NEW = 0;
    static constexpr int32_t ENTRY_HASH_COLLISION = 1;
    static constexpr int32_t ENTRY_REPLACED = 2;

    explicit TSingleObjectGameDatabase(const std::string& folderPath) : CFileWatcherListener(folderPath) {}

    ~TSingleObjectGameDatabase() override
    {
        for (T* object : m_Objects)
            delete object;
        ClearWatchHandle();
    }

    void Load() override
    {
        LoadFolder();
        AfterLoad();
        StartWatching();
    }

    void PostLoad() override
    {
        for (T* object : m_Objects)
            object->PostLoad();
    }

    void Reload(const char* path) override
    {
        if (!path)
        {
            m_Reloading = true;
            LoadFolder();
        }
        else
        {
            const size_t length = std::strlen(path);
            if (length < 4 || std::strcmp(path + length - 4, ".txt") != 0)
                return;
            m_Reloading = true;
            LoadFile(path);
        }
        m_Reloading = false;
        AfterLoad();
        this->PostLoad();
        if (m_AfterReloadFunction)
            m_AfterReloadFunction();
    }

    virtual void LoadFile(const char* path)
    {
        ReadDatabaseFile(path, [this](const char* key, CReader& reader) { ReadEntry(key, reader); });
    }

    virtual void AfterLoad() {}

    void OnFileChanged(const std::string& path) override
    {
        Reload(path.c_str());
        this->m_ReloadCallbacks.InvokeAll();
    }

    void LoadFolder()
    {
        std::vector<std::string> names;
        ListDatabaseFolder(GetFolderPath(), names);
        for (const std::string& name : names)
            LoadFile((GetFolderPath() + "/" + name).c_str());
    }

    void ReadEntry(const char* key, CReader& reader)
    {
        T* object = GetOrCreateEntry(key);
        if (m_EntryStatus == ENTRY_HASH_COLLISION)
            QEL_LOG_ERROR("Hash collision in database for key [%s] in file: [%s]", key,
                          reader.GetErrorPosition().c_str());
        else if (m_EntryStatus == ENTRY_REPLACED && !m_Reloading)
            QEL_LOG_ERROR("Overriding entry [%s] in file: [%s] there should only be one entry for each key.", key,
                          reader.GetErrorPosition().c_str());
        static_cast<CPersistent*>(object)->Read(reader);
    }

    T* GetOrCreateEntry(const char* key)
    {
        const uint32_t hash = MurmurHashCString(key);
        std::optional<CQelScopedSpinLock> lock;
        if (GetDatabaseThreadingMode() != 1)
            lock.emplace(s_Lock);

        T** found = m_KeyMap.FindValue(hash);
        T* object = found ? *found : GetNullObject();
        if (object && object->IsValid())
        {
            if (!m_Reloading)
                QEL_LOG_ERROR("Trying to add a duplicated key [%s] TSingleObjectGameDatabase. Database folder: %s", key,
                              GetFolderPath().c_str());
            m_EntryStatus = ENTRY_REPLACED;
            const int32_t index = object->GetIndex();
            // Rebuilt in place, so that pointers and indices held elsewhere stay valid.
            object->~T();
            object = BuildObject(static_cast<void*>(object), index, hash, key);
            return object;
        }

        m_EntryStatus = ENTRY_NEW;
        const int32_t index = m_Objects.GetSize();
        object = MakeObject(index, hash, key);
        m_Objects.Add(object);
        if (!m_KeyMap.FindOrInsert(hash, object).second)
        {
            QEL_LOG_ERROR("GameDatabase hash collision. Rename %s to fix. Database folder: %s", key,
                          GetFolderPath().c_str());
            m_EntryStatus = ENTRY_HASH_COLLISION;
        }
        return object;
    }

    // The object of the key, or the null object (IsValid false).
    T* GetByKey(const char* key) const
    {
        const uint32_t hash = MurmurHashCString(key);
        std::optional<CQelScopedSpinLock> lock;
        if (GetDatabaseThreadingMode() != 1)
            lock.emplace(s_Lock);
        T* const* found = m_KeyMap.FindValue(hash);
        return found ? *found : GetNullObject();
    }

    T* GetByIndex(int32_t index) const { return m_Objects[index]; }
    int32_t GetCount() const { return m_Objects.GetSize(); }
    const CQelArray<T*>& GetObjects() const { return m_Objects; }
    int32_t GetEntryStatus() const { return m_EntryStatus; }

    void SetAfterReloadFunction(void (*function)()) { m_AfterReloadFunction = function; }

protected:
    // Types with a keyed constructor are built with it; the others are built plain and then given their key.
    static T* BuildObject(void* place, int32_t index, uint32_t hash, const char* key)
    {
        if constexpr (std::is_constructible_v<T, int32_t, const std::string&>)
            return ::new (place) T(index, std::string(key));
        else
        {
            T* object = ::new (place) T();
            object->SetDatabaseIdentity(index, hash, key);
            return object;
        }
    }

    static T* MakeObject(int32_t index, uint32_t hash, const char* key)
    {
        if constexpr (std::is_constructible_v<T, int32_t, const std::string&>)
            return new T(index, std::string(key));
        else
        {
            T* object = new T();
            object->SetDatabaseIdentity(index, hash, key);
            return object;
        }
    }

    static T* GetNullObject()
    {
        // Built on first need when the application has not built it yet, so that a lookup never gives null.
        if (!TQelNullObject<T>::IsConstructed())
        {
            TQelNullObject<T>::RunAllocationStep();
            TQelNullObject<T>::RunConstructionStep();
        }
        return TQelNullObject<T>::Get();
    }

private:
    void (*m_AfterReloadFunction)() = nullptr;
    CQelArray<T*> m_Objects;
    CQelUnorderedMap<uint32_t, T*> m_KeyMap;
    int32_t m_EntryStatus = ENTRY_NEW;
    bool m_Reloading = false;
    static inline std::atomic<uint32_t> s_Lock{0};
};
