// SPDX-License-Identifier: MIT
#include "vcl/classes.h"

#include <algorithm>
#include <stdexcept>

#include "vcl/private.h"

namespace Vcl {

TComponent::TComponent(TComponent* AOwner)
{
    // The owner's Notification runs inside this call, before any derived constructor body, so an
    // override may use the new object only as a TComponent.
    if (AOwner != nullptr)
        AOwner->InsertComponent(this);
}

TComponent::~TComponent()
{
    // Owned components go first, while this one is still in its owner's list. Derived parts are
    // already destroyed here, so the opRemove notices reach TComponent's own Notification, not an
    // override.
    DestroyComponents();
    if (FOwner != nullptr)
        FOwner->RemoveComponent(this);
}

TComponent* TComponent::Components(int Index) const
{
    if (Index < 0 || Index >= ComponentCount())
        throw std::out_of_range("Component index out of bounds");
    return FComponents[static_cast<std::size_t>(Index)];
}

namespace {

bool IsIdentifier(const String& Text)
{
    if (Text.isEmpty())
        return false;
    for (int i = 0; i < Text.size(); ++i) {
        const QChar c = Text[i];
        const bool letter = (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || c == u'_';
        const bool digit = c >= u'0' && c <= u'9';
        // A digit may stand anywhere but first: "Edit1" passes, "1Edit" fails at i = 0. Letters
        // outside ASCII fail too.
        if (!letter && !(digit && i > 0))
            return false;
    }
    return true;
}

}  // namespace

void TComponent::SetName(const String& Value)
{
    if (Value == FName)
        return;
    if (!Value.isEmpty() && !IsIdentifier(Value))
        throw std::invalid_argument(
            QStringLiteral("\"%1\" is not a valid component name").arg(Value).toStdString());
    if (!Value.isEmpty() && FOwner != nullptr) {
        const TComponent* other = FOwner->FindComponent(Value);
        // The lookup ignores case, so changing "ok" to "OK" finds this component itself, which is
        // no clash.
        if (other != nullptr && other != this)
            throw std::invalid_argument(
                QStringLiteral("A component named %1 already exists").arg(Value).toStdString());
    }
    FName = Value;
}

TComponent* TComponent::FindComponent(const String& AName) const
{
    if (AName.isEmpty())
        return nullptr;
    for (TComponent* component : FComponents) {
        if (component->FName.compare(AName, Qt::CaseInsensitive) == 0)
            return component;
    }
    return nullptr;
}

void TComponent::InsertComponent(TComponent* AComponent)
{
    if (AComponent == nullptr || AComponent->FOwner == this)
        return;
    // Leaving the old owner first keeps a component in one list at a time, so it is never
    // destroyed twice.
    if (AComponent->FOwner != nullptr)
        AComponent->FOwner->RemoveComponent(AComponent);
    FComponents.push_back(AComponent);
    AComponent->FOwner = this;
    Notification(AComponent, opInsert);
}

void TComponent::RemoveComponent(TComponent* AComponent)
{
    auto it = std::find(FComponents.begin(), FComponents.end(), AComponent);
    if (it == FComponents.end())
        return;
    // This only detaches: the component lives on without an owner, and whoever removed it must
    // destroy it.
    FComponents.erase(it);
    AComponent->FOwner = nullptr;
    Notification(AComponent, opRemove);
}

void TComponent::DestroyComponents()
{
    // The loop ends because each deleted component's destructor takes it off this list through
    // RemoveComponent. Reading back() afresh each time also copes with a destructor that removes
    // other entries.
    while (!FComponents.empty())
        FreeComponent(FComponents.back());
}

void TComponent::Notification(TComponent* /*AComponent*/, TOperation /*Operation*/)
{}

void FreeComponent(TComponent* AComponent)
{
    if (AComponent == nullptr)
        return;
    NotifyLifecycle("Destroying", AComponent);
    delete AComponent;
}

String TStrings::Strings(int Index) const
{
    if (Index < 0 || Index >= Count())
        throw std::out_of_range("List index out of bounds");
    return FItems[static_cast<std::size_t>(Index)];
}

int TStrings::IndexOf(const String& S) const
{
    auto it = std::find(FItems.begin(), FItems.end(), S);
    // The match is exact, case included, and the first of several duplicates wins.
    return it == FItems.end() ? -1 : static_cast<int>(it - FItems.begin());
}

int TStrings::Add(const String& S)
{
    FItems.push_back(S);
    Changed();
    return Count() - 1;
}

void TStrings::Insert(int Index, const String& S)
{
    // Index may equal Count(), which appends: with 3 strings, 3 is valid and 4 throws.
    if (Index < 0 || Index > Count())
        throw std::out_of_range("List index out of bounds");
    FItems.insert(FItems.begin() + Index, S);
    Changed();
}

void TStrings::Delete(int Index)
{
    if (Index < 0 || Index >= Count())
        throw std::out_of_range("List index out of bounds");
    FItems.erase(FItems.begin() + Index);
    Changed();
}

void TStrings::Clear()
{
    // Clearing an empty list changes nothing, so Changed() is not called.
    if (FItems.empty())
        return;
    FItems.clear();
    Changed();
}

}  // namespace Vcl
