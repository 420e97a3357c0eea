-- Scale after translate: the scale acts about the field's origin and scales the translation
-- too. The plate, moved by (-20, -15) and then scaled by 2, has its corner at (-40, -30) and is
-- twice as big.
image.translate(-20, -15)
image.scale(2, 2)
plate()
