-- Artwork from files: a PNG logo as raster image 1 and a DXF drawing as vector image 2.
--   vantrel run examples/artwork.lua --units mm --raster-image 1=examples/artwork/logo.png \
--     --raster-size 24,16 --vector-image 2=examples/artwork/bracket.dxf --preview art.png
setunits(units.millimeters)
laser.jumpspeed = 2000
laser.markspeed = 400
laser.power = 60

-- The logo at the left, its lower left corner at (-40, -8).
image.pushstate()
image.translate(-40, -8)
scanrasterimage(1)
image.popstate()

-- The bracket to the right of it, drawn in millimetres as the drawing gives them.
image.pushstate()
image.translate(-10, -15)
scanvectorimage(2)
image.popstate()
report("Artwork marked")
