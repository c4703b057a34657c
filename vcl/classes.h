// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <vector>

namespace Vcl {

using String = QString;

class TObject;

// Events are closures delivered synchronously: a handler that changes another control's value
// runs that control's handler to its end before it goes on.
using TNotifyEvent = std::function<void(TObject* Sender)>;

// A set of enumerators, like a Pascal set: `a + x` adds, `a - x` removes, `Contains(x)` tests.
template <typename E>
class TSet
{
public:
    constexpr TSet() = default;
    constexpr TSet(std::initializer_list<E> elements)
    {
        for (E e : elements)
            bits_ |= Bit(e);
    }

    constexpr bool Contains(E e) const { return (bits_ & Bit(e)) != 0; }
    constexpr bool Empty() const { return bits_ == 0; }

    friend constexpr TSet operator+(TSet a, E e) { return FromBits(a.bits_ | Bit(e)); }
    friend constexpr TSet operator-(TSet a, E e) { return FromBits(a.bits_ & ~Bit(e)); }
    friend constexpr TSet operator+(TSet a, TSet b) { return FromBits(a.bits_ | b.bits_); }
    friend constexpr TSet operator-(TSet a, TSet b) { return FromBits(a.bits_ & ~b.bits_); }
    friend constexpr TSet operator*(TSet a, TSet b) { return FromBits(a.bits_ & b.bits_); }
    friend constexpr bool operator==(TSet a, TSet b) = default;

private:
    static constexpr std::uint64_t Bit(E e) { return std::uint64_t{1} << static_cast<unsigned>(e); }
    static constexpr TSet FromBits(std::uint64_t bits)
    {
        TSet s;
        s.bits_ = bits;
        return s;
    }

    std::uint64_t bits_ = 0;
};

class TObject
{
public:
    TObject() = default;
    TObject(const TObject&) = delete;
    TObject& operator=(const TObject&) = delete;
    virtual ~TObject() = default;
};

enum TOperation { opInsert, opRemove };

// A component destroys the components it owns when it is destroyed itself, newest first; a
// component destroyed on its own first leaves its owner's list.
class TComponent : public TObject
{
public:
    explicit TComponent(TComponent* AOwner);
    ~TComponent() override;

    TComponent* Owner() const { return FOwner; }

    // The name the layout knows the component by, empty for one made without a name. A name is
    // an identifier and unique, ignoring case, among the components of one owner; another
    // raises std::invalid_argument and leaves the old name.
    String Name() const { return FName; }
    virtual void SetName(const String& Value);
    // The owned component of that name, ignoring case; null when there is none.
    TComponent* FindComponent(const String& AName) const;

    int ComponentCount() const { return static_cast<int>(FComponents.size()); }
    TComponent* Components(int Index) const;

    void InsertComponent(TComponent* AComponent);
    void RemoveComponent(TComponent* AComponent);
    void DestroyComponents();

protected:
    // Told when a component enters or leaves this one's list of owned components.
    virtual void Notification(TComponent* AComponent, TOperation Operation);

private:
    TComponent* FOwner = nullptr;
    std::vector<TComponent*> FComponents;
    String FName;
};

// A list of strings. Subclasses that show the list (a radio group's buttons) learn of every
// change through Changed().
class TStrings : public TObject
{
public:
    int Count() const { return static_cast<int>(FItems.size()); }
    String Strings(int Index) const;
    String operator[](int Index) const { return Strings(Index); }
    int IndexOf(const String& S) const;

    int Add(const String& S);
    void Insert(int Index, const String& S);
    void Delete(int Index);
    void Clear();

protected:
    virtual void Changed() {}

private:
    std::vector<String> FItems;
};

// Destroys a component the way the toolkit's own teardown does: the lifecycle observer hears of
// it while the object is still whole.
void FreeComponent(TComponent* AComponent);

}  // namespace Vcl
