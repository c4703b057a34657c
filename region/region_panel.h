// SPDX-License-Identifier: MIT
#pragma once

#include "vcl/classes.h"
#include "vcl/extctrls.h"

// The drawing surface of the main window. It holds the three display settings and repaints
// itself whole whenever one of them changes; every paint draws the region scene afresh.
class TMyPanel : public Vcl::TPanel
{
private:
    int FRotateAngle;
    int FRegionCombine;
    bool FIsAllObject;

    // A write takes effect only once the panel has a parent, and only a new value repaints.
    template <typename T>
    void GuardedWrite(T& Field, T Value)
    {
        if (Parent() == nullptr)
            return;
        if (Field == Value)
            return;
        Field = Value;
        Invalidate();
    }

protected:
    void Paint() override;

public:
    explicit TMyPanel(Vcl::TComponent* AOwner);

    int RotateAngle() const { return FRotateAngle; }
    void SetRotateAngle(int Value) { GuardedWrite(FRotateAngle, Value); }

    int RegionCombine() const { return FRegionCombine; }
    void SetRegionCombine(int Value) { GuardedWrite(FRegionCombine, Value); }

    bool IsAllObject() const { return FIsAllObject; }
    void SetIsAllObject(bool Value) { GuardedWrite(FIsAllObject, Value); }
};
