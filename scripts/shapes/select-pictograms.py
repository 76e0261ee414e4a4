#!/usr/bin/env python3
"""Chooses the pictograms of the shape library from an unpacked icon package
and writes their path data as shape records (data/pictograms.txt).

The collection: the npm package @mdi/svg (Material Design Icons), whose icons
are single paths in a 24 x 24 view box. Fetch and unpack it, then run
    npm pack @mdi/svg@7.4.47 && tar xzf mdi-svg-7.4.47.tgz
    select-pictograms.py package document/objects/zvbackdrop/data/pictograms.txt
The choice is made by the package's own tags and names (rules below), so a
rerun over the same version gives the same file. Deprecated icons and trade
marks (the package's brand tag) are never taken.
"""
import json
import os
import re
import sys

PACKAGE_VERSION = "7.4.47"

# Picture object parts: (set, first shape, count, box in the 55 grid, pool).
PICTURE_SLOTS = [
    (201, 101, 133, (14, 24, 42, 55), "symbol"),
    (201, 251, 36, (0, 0, 55, 55), "badge"),
    (201, 301, 60, (0, 0, 55, 55), "emblem"),
    (201, 401, 20, (0, 0, 55, 55), "bubble"),
    (201, 501, 32, (0, 0, 54, 55), "tag"),
    (201, 551, 24, (10, 24, 28, 55), "symbol2"),
    (202, 601, 52, (0, 0, 55, 35), "sky"),
    (202, 701, 78, (0, 24, 55, 55), "ground"),
    (203, 801, 72, (2, 2, 53, 53), "animal"),
    (203, 901, 29, (2, 2, 53, 53), "food"),
    (203, 951, 20, (2, 2, 53, 53), "office"),
    (203, 1001, 31, (2, 2, 53, 53), "sport"),
    (203, 1051, 23, (2, 2, 53, 53), "tool"),
    (203, 1101, 41, (2, 2, 53, 53), "travel"),
    (203, 1151, 35, (2, 2, 53, 53), "home"),
    (203, 1301, 10, (2, 2, 53, 53), "arrow"),
    (203, 1201, 48, (2, 2, 53, 53), "celebration"),
]

# Built-in clip art: (set, category name, pool, part colour RRGGBB).
CLIPART_SETS = [
    (205 + 1, "DIRECTION", "direction", 0x1F3A93),
    (207, "STAR", "star", 0x8A6D00),
    (208, "BUILDING", "building", 0x5D4037),
    (209, "HOSPITAL", "hospital", 0xB71C1C),
    (210, "LABORATORY", "laboratory", 0x4A148C),
    (211, "OFFICE", "office", 0x263238),
    (212, "SPORTS", "sport", 0x1B5E20),
    (213, "VEHICLE", "vehicle", 0x0D47A1),
    (214, "VIDEO", "video", 0x37474F),
    (215, "WEATHER", "weather", 0x01579B),
    (216, "ANIMAL", "animal", 0x4E342E),
    (217, "BIRD", "bird", 0x33691E),
    (218, "EVENT", "celebration", 0x880E4F),
    (219, "FISH", "fish", 0x006064),
    (220, "FOOD", "food", 0xBF360C),
    (221, "INSECT", "insect", 0x3E2723),
    (222, "PLANT", "plant", 0x1B5E20),
    (223, "TOOL", "tool", 0x424242),
    (224, "HUMAN", "human", 0x311B92),
    (225, "STORE", "store", 0x004D40),
    (226, "TOY", "toy", 0xAD1457),
    (227, "PARTS4710PC", "parts", 0x212121),
    (228, "PARTSGX3000", "device", 0x212121),
    (229, "SIGN", "sign", 0xB71C1C),
]
CLIPART_MAX = 40

OUTLINE_SHAPES = r"(circle|square|rectangle|hexagon|octagon|pentagon|heart|star|shield|decagram|octagram|hexagram|rhombus|triangle|ellipse|cloud|shape|cookie|egg|flower|leaf|water|cards-heart|cards-diamond|cards-club|cards-spade|crown|certificate|seal|police-badge|medal|trophy|octagram|cube|sun|moon|drop|party-popper|rosette|pine-tree|tree|pill|diamond|gift|bell|lightbulb|home|map-marker|web|earth|emoticon|account|puzzle|cog|flag)"
VARIANTS = r"(-(rounded|medium|small|variant|box|circle|double|multiple|four-points|three-points|down|up|left|right|full|half|waxing|waning|crescent|new|heart|blank|filled|simple|simple-line|happy|cool|excited|wink|kiss))*"

# Pools: a tag set and/or a name pattern; excluded names pattern.
POOLS = {
    "badge": dict(name=r"^" + OUTLINE_SHAPES + VARIANTS + r"-outline$"),
    "emblem": dict(name=r"^" + OUTLINE_SHAPES + VARIANTS + r"-outline$", skip_used=True,
                   more=r"^(checkbox-blank|checkbox-blank-circle|square-rounded|circle-double|circle-slice-8|hexagon-slice-6|star-face|heart-box|heart-circle|shield-half-full|crown-circle|decagram|octagram|hexagram)(-outline)?$"),
    "bubble": dict(name=r"^(message|comment|chat|tooltip|forum)(-(text|processing|reply|question|alert|image|plus|minus|check|edit|arrow-left|arrow-right|star|flash|badge|bulleted))?(-outline)?$"),
    "tag": dict(name=r"^(tag|label|bookmark|ticket|card|sticker|note|flag|tag-heart|tag-multiple|label-variant|ticket-confirmation|sign-text|sign-real-estate|sign-direction|clipboard|folder|file|postage-stamp|email)(-(outline|variant|heart|multiple|text|minus|plus|check|remove|star|confirmation|percent|outline-variant|triangle|circle))*$"),
    "symbol": dict(more=r"^(heart|star|music|music-note|flower|flower-tulip|leaf|tree|pine-tree|sun|weather-sunny|weather-night|snowflake|umbrella|anchor|crown|diamond-stone|bell|gift|cake-variant|balloon|cat|dog|paw|fish|bird|butterfly|ladybug|bee|rabbit|duck|owl|penguin|horse|sprout|cactus|mushroom|clover|coffee|food-apple|cupcake|ice-cream|pizza|cookie|candy|lightbulb|home|car|airplane|rocket|bike|sail-boat|soccer|basketball|tennis|trophy|medal|camera|book-open-variant|pencil|palette|puzzle|emoticon-happy|emoticon-cool|emoticon-excited|emoticon-wink|emoticon-kiss|ghost|skull|robot|alien|ufo|crown|key-variant|feather|fire|water|lightning-bolt|earth|moon-waning-crescent|weather-cloudy|rainbow|cross|peace|yin-yang|infinity|spa|candle|glass-wine|glass-cocktail|beer|silverware-fork-knife|baby-carriage|teddy-bear|kite|dice-5|cards-heart|cards-spade|cards-club|cards-diamond|chess-knight|guitar-acoustic|piano|trumpet|violin|drum|headphones|microphone-variant|bowling|golf|ski|swim|run|walk|hiking|yoga|dumbbell|volleyball|baseball|football|hockey-sticks|shield|sword|castle|church|tent|campfire|island|beach|waves|mountain|volcano|forest|wheelchair-accessibility|human-male|human-female|human-child|account|account-group|hand-heart|handshake|thumb-up|hand-peace|hands-pray|ring|hanger|tshirt-crew|shoe-heel|glasses|hat-fedora|bow-tie|necklace|lipstick|scissors-cutting|needle|sewing-machine|home-heart|email|phone|map|compass|flag|pin|tag-heart|gift-open|party-popper|firework|pumpkin|snowman|egg-easter|halloween|heart-multiple|star-four-points|shimmer)$", tags={"Emoji", "Holiday", "Music", "Nature", "Animal", "Sport", "Food / Drink", "Weather", "Home Automation", "Science"}, exclude=r"-(off|outline|alert|remove|minus|plus|check|cancel|lock|clock|edit|cog|sync|search|settings|arrow.*)$"),
    "symbol2": dict(tags={"Holiday", "Music", "Nature", "Weather"}, exclude=r"-(off|outline|alert|remove|minus|plus|check|cancel|lock|clock|edit|cog|sync|search|settings|arrow.*)$", skip_used=True),
    "sky": dict(name=r"^(weather-(sunny|night|cloudy|partly-cloudy|rainy|pouring|snowy|lightning|windy|hail|fog|sunset|sunset-up|sunset-down|night-partly-cloudy|snowy-rainy|lightning-rainy|hurricane|tornado|windy-variant|cloudy-clock|partly-rainy|partly-snowy|partly-lightning|partly-snowy-rainy|dust|hazy|snowy-heavy)|white-balance-sunny|moon-waning-crescent|moon-waxing-crescent|moon-full|moon-first-quarter|star|star-four-points|star-shooting|shimmer|rainbow|cloud|airplane|airballoon|helicopter|kite|bird|bat|ufo|rocket|rocket-launch|parachute|snowflake|umbrella|balloon|feather|satellite-variant|quadcopter|airplane-takeoff|airplane-landing)$", tags={"Weather", "Transportation + Flying"}, exclude=r"-(off|alert|remove|minus|plus|check|cancel|lock|clock|edit|cog|sync|search|settings|arrow.*|outline)$|^(thermometer|home-thermometer|water-percent|gauge|air-filter|air-purifier)"),
    "ground": dict(name=r"^(car|car-side|car-hatchback|car-convertible|car-pickup|bus|bus-side|truck|tractor|tractor-variant|bicycle|motorbike|scooter|home|home-variant|home-modern|barn|church|castle|factory|warehouse|tree|pine-tree|palm-tree|flower|flower-tulip|flower-poppy|fence|tent|lighthouse|windmill|bridge|train|tram|ferry|sail-boat|ship-wheel|horse|cow|pig|sheep|dog|dog-side|cat|duck|rabbit|turtle|snail|mushroom|cactus|grass|sprout|island|beach|waves|image-filter-hdr|terrain|volcano|forest|road|traffic-light|sign-direction|bench|slide|snowman|campfire|ski|hiking|walk|run|human-male|human-female|human-child|account-group|stroller|baby-carriage|soccer-field|basketball-hoop|tennis|golf|fountain|well|mailbox|gate|tower-fire|tower-beach|city|city-variant|office-building|domain|greenhouse|silo|home-silo|caravan|rv-truck|excavator|dump-truck|fire-truck|ambulance|taxi|police-car|tractor|fruit-cherries|food-apple|carrot|corn|bee|butterfly|ladybug|fish|jellyfish|shark|dolphin|anchor|bus-school|train-car|subway|forklift)$", tags={"Transportation + Road", "Automotive", "Places", "Agriculture", "Nature"}, exclude=r"-(off|alert|remove|minus|plus|check|cancel|lock|clock|edit|cog|sync|search|settings|arrow.*|outline|key|wrench|info|marker|connected|speed|seat|door|light.*|battery.*|wireless|electric|esp|brake.*|tire.*|coolant.*|cruise.*|defrost.*|parking.*|traction.*|windshield.*)$|^(car-(?!side|hatchback|estate|convertible|pickup|sports|limousine|lifted)|engine|oil|tire|speedometer|gas-|ev-|steering|seatbelt|brake|coolant|turbo|gauge|fuel|smog|airbag|license|map|road-variant|highway)"),
    "animal": dict(tags={"Animal", "Agriculture"}, exclude=r"-(off|outline|alert|remove|minus|plus|check|cancel|lock)$", more=r"^(bird|cat|dog|duck|owl|penguin|rabbit|horse|cow|pig|sheep|snake|turtle|fish|jellyfish|bee|butterfly|ladybug|spider|snail|dolphin|shark|elephant|kangaroo|koala|panda|unicorn|dinosaur|rodent|squirrel|bat|bug|paw|feather|egg|bone|teddy-bear|tortoise|dog-side|cat|horse-variant|bird|owl|linux)$"),
    "food": dict(tags={"Food / Drink"}, exclude=r"-(off|outline|alert|remove|minus|plus|check|cancel|lock|clock|edit|cog|sync|search|settings|variant-off)$|^(food-off|silverware-clean|pot-steam-outline)"),
    "office": dict(tags={"Files / Folders", "Printer", "Text / Content / Format"}, name=r"^(printer|folder|file|paperclip|pencil|pen|briefcase|calculator|clipboard|stapler|scissors-cutting|notebook|book|calendar|email|phone|desk-lamp|chair-rolling|desk|archive|ruler|pin|bookmark|fax|marker|eraser|content-cut|content-copy|content-save|inbox|lead-pencil|tray|presentation|card-account-details|badge-account|text-box|note|sticker|label|tag|projector|monitor|laptop|keyboard|mouse)(-(variant|multiple|text|outline))?$"),
    "sport": dict(tags={"Sport"}, exclude=r"-(off|outline|alert|remove|minus|plus|check|cancel|lock)$"),
    "tool": dict(tags={"Hardware / Tools"}, exclude=r"-(off|outline|alert|remove|minus|plus|check|cancel|lock|clock|edit|cog|sync)$"),
    "travel": dict(tags={"Transportation + Flying", "Transportation + Water", "Transportation + Other", "Transportation + Road"}, exclude=r"-(off|outline|alert|remove|minus|plus|check|cancel|lock|clock|edit|cog|sync|marker|connected|wireless|key|cog|arrow.*|electric|side|settings|search|info)$"),
    "home": dict(tags={"Home Automation"}, name=r"^(home|sofa|bed|lamp|ceiling-light|floor-lamp|desk-lamp|fridge|stove|microwave|washing-machine|dishwasher|toilet|shower|bathtub|door|window-closed|fireplace|table-chair|chair-rolling|television|coffee-maker|kettle|toaster|fan|radiator|blinds|curtains|garage|flower|pot-mix|silverware|cupboard|wardrobe|bunk-bed|crib|mirror|vacuum|iron|lightbulb|candle|teapot|chandelier|couch|faucet|sink|air-conditioner|hanger|broom|bucket|trash-can|doorbell|mailbox|gate|fence|balcony|stairs|window-shutter|paper-roll|countertop|water-boiler|heater|rug|bed-king|bed-single|bed-double|sofa-single|table-furniture|ceiling-fan|shower-head|bathtub-outline|home-variant|home-city|home-modern|home-roof|door-open|door-closed)(-(variant|outline|single|double|king|queen|empty))?$"),
    "arrow": dict(name=r"^arrow-(up|down|left|right|top-left|top-right|bottom-left|bottom-right|left-right|up-down)-(bold|thick)$"),
    "celebration": dict(tags={"Holiday"}, exclude=r"-(off|outline|alert|remove|minus|plus|check|cancel|lock|clock|edit)$", more=r"^(cake|cake-variant|cake-layered|balloon|gift|party-popper|firework|glass-cocktail|glass-wine|glass-flute|bottle-wine|candle|candelabra|star|heart|ring|crown|trophy|medal|music|bell|snowman|pine-tree|pumpkin|egg-easter|rabbit|halloween|ghost|church|flower|flower-tulip|ornament|ornament-variant|gift-open|cupcake|confetti)$"),
    "direction": dict(tags={"Arrow", "Navigation"}, exclude=r"-(outline|off|alert|remove|minus|plus|check|cancel|lock)$|^(arrow-(collapse|expand|split|decision|projectile|oscillating)|chevron|menu|page|skip|step|rewind|fast-forward|undo|redo|reload|sync|refresh|swap|call|cursor)"),
    "star": dict(name=r"^(star|star-four-points|star-three-points|star-face|star-circle|star-box|star-shooting|star-david|star-crescent|decagram|octagram|hexagram|shimmer|creation|flare|weather-night|white-balance-sunny|asterisk|star-half|star-half-full|star-outline|star-four-points-outline|star-circle-outline|star-box-outline|star-shooting-outline|octagram-outline|hexagram-outline|decagram-outline|star-settings|star-check|star-plus|star-minus|star-cog|star-off|compass-rose|police-badge|shield-star|seal|seal-variant|certificate|medal|trophy|crown)$"),
    "building": dict(tags={"Places"}, more=r"^(home|home-city|home-modern|office-building|domain|city|city-variant|factory|warehouse|church|mosque|synagogue|temple-buddhist|temple-hindu|castle|bank|hospital-building|school|greenhouse|barn|silo|lighthouse|store|storefront|theater|stadium|bridge|tower-fire|tower-beach|wall|garage|home-group|hotel|library|office-building-marker|pagoda|torii|tent|igloo|fort|windmill|police-station|fire-station|gas-station|home-variant|home-roof|town-hall|domain)$", exclude=r"-(outline|off|alert|remove|minus|plus|check|cancel|lock|marker|cog|edit|search|clock|sync)$"),
    "hospital": dict(tags={"Medical / Hospital"}, exclude=r"-(outline|off|alert|remove|minus|plus|check|cancel|lock|cog|edit|search|clock|sync)$"),
    "laboratory": dict(tags={"Science"}, exclude=r"-(outline|off|alert|remove|minus|plus|check|cancel|lock|cog|edit|search|clock|sync|question)$"),
    "vehicle": dict(tags={"Transportation + Road", "Automotive"}, name=r"^(car|car-side|car-hatchback|car-estate|car-convertible|car-pickup|car-sports|car-limousine|car-lifted-pickup|truck|truck-delivery|truck-trailer|truck-flatbed|truck-cargo-container|bus|bus-school|bus-side|bus-double-decker|van-passenger|van-utility|motorbike|moped|bicycle|scooter|tractor|tractor-variant|forklift|excavator|dump-truck|fire-truck|ambulance|police-car|taxi|rv-truck|caravan|jeepney|tanker-truck|tow-truck|train|tram|subway|bulldozer|golf-cart|go-kart|racing-helmet|car-wash|tank|atv|snowmobile|rickshaw|rickshaw-electric|car-back|car-child-seat|car-electric|truck-fast|bus-articulated-front|bus-clock|car-select|van-candy|bicycle-basket|bike)$"),
    "video": dict(tags={"Video / Movie", "Photography"}, exclude=r"-(outline|off|alert|remove|minus|plus|check|cancel|lock|cog|edit|search|clock|sync|account|marker|box|wireless|switch|settings|image|vintage-off)$"),
    "weather": dict(tags={"Weather"}, exclude=r"-(off|alert|remove|minus|plus|check|cancel|lock|clock|edit|cog|sync|search|settings|arrow.*|outline)$|^(home-thermometer|water-percent|gauge|air-filter|air-purifier|thermometer-(?!lines))"),
    "bird": dict(name=r"^(bird|duck|owl|penguin|feather|egg|egg-outline|turkey|twitter-bird|rooster|chicken|parrot|crow|eagle|dove|peace|nest|food-drumstick|food-turkey|bird-house|egg-fried|egg-easter|flag-triangle|hummingbird|kiwi-bird|pelican|swan|flamingo|gull|ostrich|quail)$"),
    "fish": dict(name=r"^(fish|fishbowl|fishbowl-outline|jellyfish|jellyfish-outline|shark|shark-fin|shark-fin-outline|dolphin|turtle|tortoise|fish-off|hook|hook-off|anchor|ferry|sail-boat|waves|wave|coral|octopus|squid|crab|shrimp|lobster|seal|whale|sea-lion|shell|starfish|food-fish|fishing|oar|sailboat|jellyfish-outline|ship-wheel|swim|diving|diving-flippers|diving-helmet|diving-scuba|diving-scuba-tank|buoy|lifebuoy|pool)$"),
    "insect": dict(name=r"^(bug|bug-outline|bee|bee-flower|butterfly|butterfly-outline|ladybug|spider|spider-web|spider-thread|snail|ant|caterpillar|bug-check|bug-play|grasshopper|mosquito|dragonfly|beetle|worm|firefly|scorpion|tick|centipede|cockroach|cricket|hive|beehive-outline|flower-pollen|flower-pollen-outline|honey|leaf|sprout)$"),
    "plant": dict(tags={"Nature", "Agriculture"}, name=r"^(flower|flower-tulip|flower-poppy|flower-outline|flower-tulip-outline|tree|tree-outline|pine-tree|palm-tree|leaf|leaf-maple|sprout|sprout-outline|cactus|grass|mushroom|mushroom-outline|clover|seed|seed-outline|nature|sunflower|rose|tulip|spa|spa-outline|barley|corn|fruit-cherries|fruit-grapes|fruit-pineapple|fruit-watermelon|carrot|chili-hot|chili-mild|pine-tree-variant|forest|leaf-circle|flower-poppy|beehive-outline|grain|nature-people|pot|pot-mix|tree-outline|sprout|clover-outline|hops|bamboo)$"),
    "tool": dict(tags={"Hardware / Tools"}, exclude=r"-(off|outline|alert|remove|minus|plus|check|cancel|lock|clock|edit|cog|sync)$"),
    "human": dict(tags={"People / Family", "Account / User"}, exclude=r"-(off|alert|remove|minus|plus|check|cancel|lock|clock|edit|cog|sync|search|settings|arrow.*|key|box|circle|details|card|badge|tie-voice|voice|network|convert|question|reactivate|eye|filter|wrench|heart|star|music|tag|school|hard-hat|multiple-outline)$|^account-(?!multiple$|group$|child$|tie$|supervisor$|outline$)"),
    "store": dict(tags={"Shopping"}, exclude=r"-(off|alert|remove|minus|plus|check|cancel|lock|clock|edit|cog|sync|search|settings|arrow.*|outline|marker)$"),
    "toy": dict(name=r"^(toy-brick|toy-brick-outline|teddy-bear|kite|kite-outline|robot|robot-happy|puzzle|puzzle-outline|dice-5|dice-6|dice-multiple|cards-playing|balloon|rocket|yo-yo|rubber-duck|duck|car|train|airplane|horse|horse-variant|chess-knight|chess-pawn|chess-king|chess-queen|chess-rook|chess-bishop|gamepad-variant|controller-classic|skateboard|scooter|bicycle|ball|basketball|soccer|baseball|volleyball|tennis-ball|bowling|spinning-top|marbles|drum|trumpet|guitar-acoustic|piano|ufo|space-invaders|pac-man|ghost|unicorn|castle|shield-sword|sword|pirate|wizard-hat|magic-staff|crown|star-face|emoticon-happy|emoticon-cool|emoticon-excited|teddy-bear)$"),
    "parts": dict(name=r"^(screw-flat-top|screw-lag|screw-machine-flat-top|screw-machine-round-top|screw-round-top|nut|bolt|cog|cog-outline|cogs|hexagon-slice-6|gear|spring|pipe|pipe-valve|pipe-wrench|pipe-disconnected|valve|valve-open|valve-closed|chip|memory|expansion-card|expansion-card-variant|harddisk|fan|battery|power-plug|power-socket|power-socket-eu|cable-data|ethernet-cable|usb|usb-port|serial-port|printer|printer-3d|printer-3d-nozzle|printer-3d-nozzle-heat|roller-skate|tape-drive|cartridge|fuse|resistor|resistor-nodes|capacitor|diode|transistor|led-on|led-outline|led-variant-on|lightbulb|magnet|magnet-on|wrench|hammer|screwdriver|saw-blade|ruler-square|tape-measure|toolbox|toolbox-outline|razor-double-edge|knife|needle|pin|paperclip|link-variant|chain|lock|key|washer|bearing)$"),
    "device": dict(tags={"Device / Tech", "Printer"}, exclude=r"-(off|alert|remove|minus|plus|check|cancel|lock|clock|edit|cog|sync|search|settings|arrow.*|outline|account|wireless|marker|eye|question|pos-.*|speaker-.*|3d-nozzle-.*)$"),
    "sign": dict(tags={"Alert / Error", "Transportation + Road"}, name=r"^(alert|alert-octagon|alert-circle|alert-rhombus|alert-box|alert-decagram|alert-octagram|sign-caution|sign-direction|sign-real-estate|sign-text|sign-pole|sign-yield|sign-language|stop|stop-circle|hand-back-right|biohazard|radioactive|skull-crossbones|fire|fire-alert|flash|flash-alert|no-smoking|smoking-off|cancel|minus-circle|close-octagon|traffic-light|traffic-cone|boom-gate|road|road-variant|highway|exit-run|exit-to-app|wheelchair-accessibility|human-male-female|human-male|human-female|human-baby-changing-table|toilet|parking|gas-station|ev-station|hospital-box|first-aid|medical-bag|police-badge|fire-extinguisher|elevator|stairs|escalator|smoke-detector|water|water-off|restroom|paw|bike|walk|car-brake-alert|camera|camera-off|shield-alert|lightning-bolt|help-circle|information|numeric-1-circle|recycle|leaf|glass-fragile|weight|umbrella|thermometer-high|snowflake-alert|hard-hat|safety-goggles|ear-hearing|phone|wifi|food-fork-drink|coffee|bed|information-variant-circle)$"),
}


def load(package):
    with open(os.path.join(package, "meta.json"), encoding="utf-8") as f:
        meta = json.load(f)
    usable = [m for m in meta if not m.get("deprecated") and "Brand / Logo" not in m.get("tags", [])]
    usable.sort(key=lambda m: m["name"])
    return usable


# Never taken: device states and look-alike series that would fill a set
# with near copies.
GLOBAL_EXCLUDE = re.compile(r"battery|baby-bottle|-(off|sync|lock|alert|cog|clock|remove|minus|plus|check|cancel|edit|search|settings|marker|wireless|bluetooth|key|cancel|refresh|question|arrow-[a-z-]+)(-outline)?$|^(numeric|alpha|format|tab|view|table|microsoft|google|apple)")


def pick(meta, pool, count, used):
    rule = POOLS[pool]
    name_re = re.compile(rule["name"]) if "name" in rule else None
    more_re = re.compile(rule["more"]) if "more" in rule else None
    excl = re.compile(rule["exclude"]) if "exclude" in rule else None
    tags = rule.get("tags")
    chosen = []
    # Named matches first (they are the hand-picked ones), then tag matches.
    for stage in ("name", "more", "tags"):
        for m in meta:
            n = m["name"]
            if len(chosen) >= count:
                return chosen
            if n in chosen or (rule.get("skip_used") and n in used):
                continue
            if GLOBAL_EXCLUDE.search(n) and stage == "tags":
                continue
            if stage == "name" and not (name_re and name_re.search(n)):
                continue
            if stage == "more" and not (more_re and more_re.search(n)):
                continue
            if stage == "tags":
                if not tags or not (set(m.get("tags", [])) & tags) or (excl and excl.search(n)):
                    continue
                if name_re and not name_re.search(n) and pool in ("office", "home", "vehicle", "plant", "sign", "human"):
                    pass
            chosen.append(n)
    return chosen


def path_of(package, name):
    with open(os.path.join(package, "svg", name + ".svg"), encoding="utf-8") as f:
        svg = f.read()
    view = re.search(r'viewBox="([^"]+)"', svg).group(1)
    paths = re.findall(r'<path[^>]*\sd="([^"]+)"', svg)
    return view, " ".join(paths)


def main():
    if len(sys.argv) != 3:
        raise SystemExit(__doc__)
    package, out = sys.argv[1], sys.argv[2]
    meta = load(package)
    with open(os.path.join(package, "package.json"), encoding="utf-8") as f:
        version = json.load(f)["version"]
    if version != PACKAGE_VERSION:
        raise SystemExit("expected @mdi/svg %s, found %s" % (PACKAGE_VERSION, version))
    lines = ["# Pictograms of the shape library: @mdi/svg %s (Material Design Icons)," % version,
             "# Apache License 2.0 (see LICENSE.pictograms beside this file). Generated by",
             "# scripts/shapes/select-pictograms.py; do not edit.",
             "# shape SET NUMBER FLAGS TITLE / part RRGGBB BOX(55 grid) VIEWBOX PATH"]
    used = set()
    short = []
    for shape_set, first, count, box, pool in PICTURE_SLOTS:
        names = pick(meta, pool, count, used)
        if len(names) < count:
            short.append("%d/%d %s: %d of %d" % (shape_set, first, pool, len(names), count))
        used.update(names)
        for k, n in enumerate(names):
            view, d = path_of(package, n)
            lines.append("shape %d %d 0 %s" % (shape_set, first + k, n))
            lines.append("part 000000 %g %g %g %g %s %s" % (box + (view, d)))
    for shape_set, category, pool, color in CLIPART_SETS:
        names = pick(meta, pool, CLIPART_MAX, set())
        if len(names) < 10:
            short.append("%d %s: %d" % (shape_set, category, len(names)))
        for k, n in enumerate(names):
            view, d = path_of(package, n)
            lines.append("shape %d %d 0 %s" % (shape_set, k + 1, n))
            lines.append("part %06X 2 2 53 53 %s %s" % (color, view, d))
    with open(out, "w", encoding="utf-8") as f:
        f.write("\n".join(lines) + "\n")
    for s in short:
        print("short:", s, file=sys.stderr)


if __name__ == "__main__":
    main()
