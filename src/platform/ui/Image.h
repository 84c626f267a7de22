#pragma once
// A rectangle filled with a colour or a sprite, optionally with rounded corners (panels,
// buttons). The tint multiplies the sprite.
#include <memory>

#include "platform/Texture.h"
#include "platform/ui/Graphic.h"

namespace Platform::UI {

class Image : public Graphic {
public:
    std::shared_ptr<Texture> sprite;  // null: plain colour
    float cornerRadius = 0;           // canvas units

    void Populate(UIBatch& batch, float alpha) override;
};

}  // namespace Platform::UI
