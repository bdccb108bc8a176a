import os
HERE = os.path.dirname(os.path.abspath(__file__))
# Writes the 23 skin files: a palette per look, with the button face the knobs take.
import colorsys
def hexc(r,g,b): return "#%02X%02X%02X"%(r,g,b)
def mix(a,b,t): return tuple(round(a[i]+(b[i]-a[i])*t) for i in range(3))
def light(name, face, accent, text=(0,0,0)):
    window=face
    base=mix(face,(255,255,255),0.85)
    return dict(name=name, Window=window, WindowText=text, Base=base, AlternateBase=mix(base,face,0.5),
        Text=text, Button=face, ButtonText=text, Highlight=accent, HighlightedText=(255,255,255),
        ToolTipBase=(255,255,225), ToolTipText=(0,0,0), Light=mix(face,(255,255,255),0.6),
        Mid=mix(face,(0,0,0),0.25), Dark=mix(face,(0,0,0),0.45), Shadow=mix(face,(0,0,0),0.7),
        Link=mix(accent,(0,0,0),0.2), PlaceholderText=mix(text,base,0.5), ButtonFace=face)
def dark(name, face, accent, text=(230,230,230)):
    base=mix(face,(0,0,0),0.35)
    return dict(name=name, Window=face, WindowText=text, Base=base, AlternateBase=mix(base,face,0.5),
        Text=text, Button=mix(face,(255,255,255),0.08), ButtonText=text, Highlight=accent, HighlightedText=(255,255,255),
        ToolTipBase=mix(face,(255,255,255),0.2), ToolTipText=text, Light=mix(face,(255,255,255),0.3),
        Mid=mix(face,(0,0,0),0.2), Dark=mix(face,(0,0,0),0.45), Shadow=(0,0,0),
        Link=mix(accent,(255,255,255),0.3), PlaceholderText=mix(text,base,0.5), ButtonFace=mix(face,(255,255,255),0.08))
def contrast(name, bg, fg, accent):
    return dict(name=name, Window=bg, WindowText=fg, Base=bg, AlternateBase=bg, Text=fg, Button=bg, ButtonText=fg,
        Highlight=accent, HighlightedText=bg, ToolTipBase=bg, ToolTipText=fg, Light=fg, Mid=fg, Dark=fg, Shadow=fg,
        Link=accent, PlaceholderText=fg, ButtonFace=bg)
skins=[
 light("Classic grey",(212,208,200),(10,36,106)),
 light("Silver",(224,224,228),(51,102,204)),
 light("Sky",(206,224,244),(30,90,170)),
 light("Mint",(208,236,218),(30,120,70)),
 light("Sand",(236,226,200),(150,100,30)),
 light("Rose",(240,214,218),(170,40,80)),
 light("Lavender",(222,214,240),(90,60,170)),
 light("Steel",(196,206,216),(40,70,110)),
 light("Olive",(218,222,190),(100,110,30)),
 light("Copper",(232,208,188),(160,80,30)),
 light("Teal",(196,228,226),(0,110,110)),  # 10: the first start's look
 dark("Graphite",(60,60,64),(70,130,220)),
 dark("Midnight",(30,38,64),(90,140,240)),
 dark("Forest",(34,56,40),(80,170,100)),
 dark("Plum",(60,36,64),(190,90,200)),
 dark("Slate",(54,64,76),(100,160,210)),
 dark("Ocean",(20,56,76),(40,170,200)),
 dark("Charcoal",(40,40,40),(220,120,40)),
 contrast("High contrast black",(0,0,0),(255,255,255),(0,255,255)),
 contrast("High contrast white",(255,255,255),(0,0,0),(0,0,160)),
 contrast("High contrast yellow",(0,0,0),(255,255,0),(0,200,0)),
 light("Cream",(246,240,220),(120,90,40)),
 light("Standard",(236,236,236),(48,140,198)),  # 22: the built-in default
]
assert len(skins)==23
keys=["Window","WindowText","Base","AlternateBase","Text","Button","ButtonText","Highlight","HighlightedText","ToolTipBase","ToolTipText","Light","Mid","Dark","Shadow","Link","PlaceholderText"]
for i,s in enumerate(skins):
    lines=["[Skin]",f"Title={s['name']}","Style=Fusion","","[Colours]",f"ButtonFace={hexc(*s['ButtonFace'])}"]
    for k in keys: lines.append(f"{k}={hexc(*s[k])}")
    open(os.path.join(HERE, f"QuarvelSkin{i:02d}.ini"),"w",newline="\r\n").write("\n".join(lines)+"\n")
open(os.path.join(HERE, "skins"),"w",newline="").write("".join(f"QuarvelSkin{i:02d}\r\n" for i in range(23)))
